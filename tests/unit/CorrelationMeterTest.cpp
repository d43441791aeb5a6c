#include "engine/CorrelationMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// A meter fed call by call must read exactly what a fresh meter reads when the whole history
// arrives in one call, which sums every chunk of its window afresh: the short calls' continued
// chunk sums and the totals added from the first changed chunk may not move a bit.
TEST (CorrelationMeter, CallsOfAnyLengthReadTheBitsOfSummingTheWindowAfresh)
{
    for (const int window : { 1000, 2560, 48000 })
    {
        CorrelationMeter meter;
        meter.prepare (window);
        std::mt19937 random ((unsigned) window);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        std::uniform_int_distribution<int> shortCall (1, 80);
        std::vector<double> left, right;

        const auto limit = 3 * window + 700;
        for (int call = 0; (int) left.size() < limit; ++call)
        {
            // Mostly short calls, some across chunks and a few longer than the window.
            const auto n = call % 17 == 16 ? window + 300 : call % 5 == 4 ? 300 + call % 400 : shortCall (random);
            const auto from = left.size();
            for (int i = 0; i < n; ++i)
            {
                left.push_back (noise (random));
                right.push_back (0.6 * left.back() + 0.4 * noise (random));
            }
            meter.push (left.data() + from, right.data() + from, n);

            CorrelationMeter fresh;
            fresh.prepare (window);
            fresh.push (left.data(), right.data(), (int) left.size());
            ASSERT_EQ (meter.correlation(), fresh.correlation()) << "window " << window << ", call " << call;
        }
    }
}
