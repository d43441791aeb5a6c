#include "engine/VectorMath.h"
#include "engine/DoubleVector.h"

#include <cstdint>
#include <cstring>

// On x86-64 each kernel is built twice, for the baseline (two doubles per register) and for
// processors with AVX2 (four); the loader picks one once, when the plug-in is loaded. Builds whose
// sanitizer starts after the loader has picked (VELLORAN_PORTABLE_KERNELS) keep the plain loop.
// Nothing here is fused into multiply-adds: every value is then rounded alike on every path, and
// all of them give the same values bit for bit, so what the gain computers take from these
// kernels is the same in every build. Each kernel splits its argument so that a table of 128 or
// 256 entries leaves only a short polynomial to evaluate; the tables are read with plain loads,
// which give the same values on every path, and every index is masked into its table, so no
// argument (NaN and infinity included, which some callers pass and then discard) reads outside.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif

namespace
{
constexpr double ln2High = 6.93147180369123816490e-01;   // ln 2 with trailing zeros, so k x it is exact
constexpr double ln2Low = 1.90821492927058770002e-10;

// The logarithm's table: the mantissa range [0.70605, 1.41211) in 256 pieces, each centred on a
// value c with only eight significant bits, which the kernel makes from z's own bits, with ln c
// rounded to nearest and written out as exact literals (c = the double with the bits
// 0x3fe6a00000000000 + i x 2^44). The piece around 1 has c = 1 and ln c = 0 exactly, so ln 1 is
// exactly 0.
constexpr std::uint64_t logSplitBits = 0x3fe6980000000000ull;   // 0.70605, half a piece under a centre
constexpr int logPieces = 256;
constexpr int logPieceShift = 44;                                 // 52 - log2 (logPieces)

alignas (64) constexpr double logOfCentre[logPieces] {
    -0x1.630030b3aac49p-2, -0x1.602d08af091ecp-2, -0x1.5d5bddf595f30p-2, -0x1.5a8cadbbedfa1p-2,
    -0x1.57bf753c8d1fbp-2, -0x1.54f431b7be1a9p-2, -0x1.522ae0738a3d8p-2, -0x1.4f637ebba9810p-2,
    -0x1.4c9e09e172c3cp-2, -0x1.49da7f3bcc41fp-2, -0x1.4718dc271c41bp-2, -0x1.44591e0539f49p-2,
    -0x1.419b423d5e8c7p-2, -0x1.3edf463c1683ep-2, -0x1.3c25277333184p-2, -0x1.396ce359bbf54p-2,
    -0x1.36b6776be1117p-2, -0x1.3401e12aecba1p-2, -0x1.314f1e1d35ce4p-2, -0x1.2e9e2bce12286p-2,
    -0x1.2bef07cdc9354p-2, -0x1.2941afb186b7cp-2, -0x1.269621134db92p-2, -0x1.23ec5991eba49p-2,
    -0x1.214456d0eb8d4p-2, -0x1.1e9e1678899f4p-2, -0x1.1bf99635a6b95p-2, -0x1.1956d3b9bc2fap-2,
    -0x1.16b5ccbacfb73p-2, -0x1.14167ef367783p-2, -0x1.1178e8227e47cp-2, -0x1.0edd060b78081p-2,
    -0x1.0c42d676162e3p-2, -0x1.09aa572e6c6d4p-2, -0x1.07138604d5862p-2, -0x1.047e60cde83b8p-2,
    -0x1.01eae5626c691p-2, -0x1.feb2233ea07cdp-3, -0x1.f991c6cb3b379p-3, -0x1.f474b134df229p-3,
    -0x1.ef5ade4dcffe6p-3, -0x1.ea4449f04aaf5p-3, -0x1.e530effe71012p-3, -0x1.e020cc6235ab5p-3,
    -0x1.db13db0d48940p-3, -0x1.d60a17f903515p-3, -0x1.d1037f2655e7bp-3, -0x1.cc000c9db3c52p-3,
    -0x1.c6ffbc6f00f71p-3, -0x1.c2028ab17f9b4p-3, -0x1.bd087383bd8adp-3, -0x1.b811730b823d2p-3,
    -0x1.b31d8575bce3dp-3, -0x1.ae2ca6f672bd4p-3, -0x1.a93ed3c8ad9e3p-3, -0x1.a454082e6ab05p-3,
    -0x1.9f6c407089664p-3, -0x1.9a8778debaa38p-3, -0x1.95a5adcf7017fp-3, -0x1.90c6db9fcbcd9p-3,
    -0x1.8beafeb38fe8cp-3, -0x1.871213750e994p-3, -0x1.823c16551a3c2p-3, -0x1.7d6903caf5ad0p-3,
    -0x1.7898d85444c73p-3, -0x1.73cb9074fd14dp-3, -0x1.6f0128b756abcp-3, -0x1.6a399dabbd383p-3,
    -0x1.6574ebe8c133ap-3, -0x1.60b3100b09476p-3, -0x1.5bf406b543db2p-3, -0x1.5737cc9018cddp-3,
    -0x1.527e5e4a1b58dp-3, -0x1.4dc7b897bc1c8p-3, -0x1.4913d8333b561p-3, -0x1.4462b9dc9b3dcp-3,
    -0x1.3fb45a59928ccp-3, -0x1.3b08b6757f2a9p-3, -0x1.365fcb0159016p-3, -0x1.31b994d3a4f85p-3,
    -0x1.2d1610c86813ap-3, -0x1.28753bc11aba5p-3, -0x1.23d712a49c202p-3, -0x1.1f3b925f25d41p-3,
    -0x1.1aa2b7e23f72ap-3, -0x1.160c8024b27b1p-3, -0x1.1178e8227e47cp-3, -0x1.0ce7ecdccc28dp-3,
    -0x1.08598b59e3a07p-3, -0x1.03cdc0a51ec0dp-3, -0x1.fe89139dbd566p-4, -0x1.f57bc7d9005dbp-4,
    -0x1.ec739830a1120p-4, -0x1.e3707ee30487bp-4, -0x1.da727638446a2p-4, -0x1.d179788219364p-4,
    -0x1.c885801bc4b23p-4, -0x1.bf968769fca11p-4, -0x1.b6ac88dad5b1cp-4, -0x1.adc77ee5aea8cp-4,
    -0x1.a4e7640b1bc38p-4, -0x1.9c0c32d4d2548p-4, -0x1.9335e5d594989p-4, -0x1.8a6477a91dc29p-4,
    -0x1.8197e2f40e3f0p-4, -0x1.78d02263d82d3p-4, -0x1.700d30aeac0e1p-4, -0x1.674f089365a7ap-4,
    -0x1.5e95a4d9791cbp-4, -0x1.55e10050e0384p-4, -0x1.4d3115d207eacp-4, -0x1.4485e03dbdfadp-4,
    -0x1.3bdf5a7d1ee64p-4, -0x1.333d7f8183f4bp-4, -0x1.2aa04a44717a5p-4, -0x1.2207b5c78549ep-4,
    -0x1.1973bd1465567p-4, -0x1.10e45b3cae831p-4, -0x1.08598b59e3a07p-4, -0x1.ffa6911ab9301p-5,
    -0x1.eea31c006b87cp-5, -0x1.dda8adc67ee4ep-5, -0x1.ccb73cdddb2ccp-5, -0x1.bbcebfc68f420p-5,
    -0x1.aaef2d0fb10fcp-5, -0x1.9a187b573de7cp-5, -0x1.894aa149fb343p-5, -0x1.788595a3577bap-5,
    -0x1.67c94f2d4bb58p-5, -0x1.5715c4c03ceefp-5, -0x1.466aed42de3eap-5, -0x1.35c8bfaa1306bp-5,
    -0x1.252f32f8d183fp-5, -0x1.149e3e4005a8dp-5, -0x1.0415d89e74444p-5, -0x1.e72bf2813ce51p-6,
    -0x1.c63d2ec14aaf2p-6, -0x1.a55f548c5c43fp-6, -0x1.8492528c8cabfp-6, -0x1.63d6178690bd6p-6,
    -0x1.432a925980cc1p-6, -0x1.228fb1fea2e28p-6, -0x1.0205658935847p-6, -0x1.c317384c75f06p-7,
    -0x1.82448a388a2aap-7, -0x1.41929f96832f0p-7, -0x1.010157588de71p-7, -0x1.8121214586b54p-8,
    -0x1.0080559588b35p-8, -0x1.0040155d5889ep-9, 0x0p+0, 0x1.ff00aa2b10bc0p-9,
    0x1.fe02a6b106789p-8, 0x1.7dc475f810a77p-7, 0x1.fc0a8b0fc03e4p-7, 0x1.3cea44346a575p-6,
    0x1.7b91b07d5b11bp-6, 0x1.b9fc027af9198p-6, 0x1.f829b0e783300p-6, 0x1.1b0d98923d980p-5,
    0x1.39e87b9febd60p-5, 0x1.58a5bafc8e4d5p-5, 0x1.77458f632dcfcp-5, 0x1.95c830ec8e3ebp-5,
    0x1.b42dd711971bfp-5, 0x1.d276b8adb0b52p-5, 0x1.f0a30c01162a6p-5, 0x1.075983598e471p-4,
    0x1.16536eea37ae1p-4, 0x1.253f62f0a1417p-4, 0x1.341d7961bd1d1p-4, 0x1.42edcbea646f0p-4,
    0x1.51b073f06183fp-4, 0x1.60658a93750c4p-4, 0x1.6f0d28ae56b4cp-4, 0x1.7da766d7b12cdp-4,
    0x1.8c345d6319b21p-4, 0x1.9ab42462033adp-4, 0x1.a926d3a4ad563p-4, 0x1.b78c82bb0eda1p-4,
    0x1.c5e548f5bc743p-4, 0x1.d4313d66cb35dp-4, 0x1.e27076e2af2e6p-4, 0x1.f0a30c01162a6p-4,
    0x1.fec9131dbeabbp-4, 0x1.0671512ca596ep-3, 0x1.0d77e7cd08e59p-3, 0x1.14785846742acp-3,
    0x1.1b72ad52f67a0p-3, 0x1.2266f190a5acbp-3, 0x1.29552f81ff523p-3, 0x1.303d718e47fd3p-3,
    0x1.371fc201e8f74p-3, 0x1.3dfc2b0ecc62ap-3, 0x1.44d2b6ccb7d1ep-3, 0x1.4ba36f39a55e5p-3,
    0x1.526e5e3a1b438p-3, 0x1.59338d9982086p-3, 0x1.5ff3070a793d4p-3, 0x1.66acd4272ad51p-3,
    0x1.6d60fe719d21dp-3, 0x1.740f8f54037a5p-3, 0x1.7ab890210d909p-3, 0x1.815c0a14357ebp-3,
    0x1.87fa06520c911p-3, 0x1.8e928de886d41p-3, 0x1.9525a9cf456b4p-3, 0x1.9bb362e7dfb83p-3,
    0x1.a23bc1fe2b563p-3, 0x1.a8becfc882f19p-3, 0x1.af3c94e80bff3p-3, 0x1.b5b519e8fb5a4p-3,
    0x1.bc286742d8cd6p-3, 0x1.c2968558c18c1p-3, 0x1.c8ff7c79a9a22p-3, 0x1.cf6354e09c5dcp-3,
    0x1.d5c216b4fbb91p-3, 0x1.dc1bca0abec7dp-3, 0x1.e27076e2af2e6p-3, 0x1.e8c0252aa5a60p-3,
    0x1.ef0adcbdc5936p-3, 0x1.f550a564b7b37p-3, 0x1.fb9186d5e3e2bp-3, 0x1.00e6c45ad501dp-2,
    0x1.0402594b4d041p-2, 0x1.071b85fcd590dp-2, 0x1.0a324e27390e3p-2, 0x1.0d46b579ab74bp-2,
    0x1.1058bf9ae4ad5p-2, 0x1.136870293a8b0p-2, 0x1.1675cababa60ep-2, 0x1.1980d2dd4236fp-2,
    0x1.1c898c16999fbp-2, 0x1.1f8ff9e48a2f3p-2, 0x1.22941fbcf7966p-2, 0x1.2596010df763ap-2,
    0x1.2895a13de86a3p-2, 0x1.2b9303ab89d25p-2, 0x1.2e8e2bae11d31p-2, 0x1.31871c9544185p-2,
    0x1.347dd9a987d55p-2, 0x1.3772662bfd85bp-2, 0x1.3a64c556945eap-2, 0x1.3d54fa5c1f710p-2,
    0x1.404308686a7e4p-2, 0x1.432ef2a04e814p-2, 0x1.4618bc21c5ec2p-2, 0x1.49006804009d1p-2,
    0x1.4be5f957778a1p-2, 0x1.4ec973260026ap-2, 0x1.51aad872df82dp-2, 0x1.548a2c3add263p-2,
    0x1.5767717455a6cp-2, 0x1.5a42ab0f4cfe2p-2, 0x1.5d1bdbf5809cap-2, 0x1.5ff3070a793d4p-2,
};

// The exponential's table: 2^(j/128) rounded to nearest, written out as exact literals.
constexpr int expSteps = 128;

alignas (64) constexpr double twoToTheStep[expSteps] {
    0x1.0000000000000p+0, 0x1.0163da9fb3335p+0, 0x1.02c9a3e778061p+0, 0x1.04315e86e7f85p+0,
    0x1.059b0d3158574p+0, 0x1.0706b29ddf6dep+0, 0x1.0874518759bc8p+0, 0x1.09e3ecac6f383p+0,
    0x1.0b5586cf9890fp+0, 0x1.0cc922b7247f7p+0, 0x1.0e3ec32d3d1a2p+0, 0x1.0fb66affed31bp+0,
    0x1.11301d0125b51p+0, 0x1.12abdc06c31ccp+0, 0x1.1429aaea92de0p+0, 0x1.15a98c8a58e51p+0,
    0x1.172b83c7d517bp+0, 0x1.18af9388c8deap+0, 0x1.1a35beb6fcb75p+0, 0x1.1bbe084045cd4p+0,
    0x1.1d4873168b9aap+0, 0x1.1ed5022fcd91dp+0, 0x1.2063b88628cd6p+0, 0x1.21f49917ddc96p+0,
    0x1.2387a6e756238p+0, 0x1.251ce4fb2a63fp+0, 0x1.26b4565e27cddp+0, 0x1.284dfe1f56381p+0,
    0x1.29e9df51fdee1p+0, 0x1.2b87fd0dad990p+0, 0x1.2d285a6e4030bp+0, 0x1.2ecafa93e2f56p+0,
    0x1.306fe0a31b715p+0, 0x1.32170fc4cd831p+0, 0x1.33c08b26416ffp+0, 0x1.356c55f929ff1p+0,
    0x1.371a7373aa9cbp+0, 0x1.38cae6d05d866p+0, 0x1.3a7db34e59ff7p+0, 0x1.3c32dc313a8e5p+0,
    0x1.3dea64c123422p+0, 0x1.3fa4504ac801cp+0, 0x1.4160a21f72e2ap+0, 0x1.431f5d950a897p+0,
    0x1.44e086061892dp+0, 0x1.46a41ed1d0057p+0, 0x1.486a2b5c13cd0p+0, 0x1.4a32af0d7d3dep+0,
    0x1.4bfdad5362a27p+0, 0x1.4dcb299fddd0dp+0, 0x1.4f9b2769d2ca7p+0, 0x1.516daa2cf6642p+0,
    0x1.5342b569d4f82p+0, 0x1.551a4ca5d920fp+0, 0x1.56f4736b527dap+0, 0x1.58d12d497c7fdp+0,
    0x1.5ab07dd485429p+0, 0x1.5c9268a5946b7p+0, 0x1.5e76f15ad2148p+0, 0x1.605e1b976dc09p+0,
    0x1.6247eb03a5585p+0, 0x1.6434634ccc320p+0, 0x1.6623882552225p+0, 0x1.68155d44ca973p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6c012750bdabfp+0, 0x1.6dfb23c651a2fp+0, 0x1.6ff7df9519484p+0,
    0x1.71f75e8ec5f74p+0, 0x1.73f9a48a58174p+0, 0x1.75feb564267c9p+0, 0x1.780694fde5d3fp+0,
    0x1.7a11473eb0187p+0, 0x1.7c1ed0130c132p+0, 0x1.7e2f336cf4e62p+0, 0x1.80427543e1a12p+0,
    0x1.82589994cce13p+0, 0x1.8471a4623c7adp+0, 0x1.868d99b4492edp+0, 0x1.88ac7d98a6699p+0,
    0x1.8ace5422aa0dbp+0, 0x1.8cf3216b5448cp+0, 0x1.8f1ae99157736p+0, 0x1.9145b0b91ffc6p+0,
    0x1.93737b0cdc5e5p+0, 0x1.95a44cbc8520fp+0, 0x1.97d829fde4e50p+0, 0x1.9a0f170ca07bap+0,
    0x1.9c49182a3f090p+0, 0x1.9e86319e32323p+0, 0x1.a0c667b5de565p+0, 0x1.a309bec4a2d33p+0,
    0x1.a5503b23e255dp+0, 0x1.a799e1330b358p+0, 0x1.a9e6b5579fdbfp+0, 0x1.ac36bbfd3f37ap+0,
    0x1.ae89f995ad3adp+0, 0x1.b0e07298db666p+0, 0x1.b33a2b84f15fbp+0, 0x1.b59728de5593ap+0,
    0x1.b7f76f2fb5e47p+0, 0x1.ba5b030a1064ap+0, 0x1.bcc1e904bc1d2p+0, 0x1.bf2c25bd71e09p+0,
    0x1.c199bdd85529cp+0, 0x1.c40ab5fffd07ap+0, 0x1.c67f12e57d14bp+0, 0x1.c8f6d9406e7b5p+0,
    0x1.cb720dcef9069p+0, 0x1.cdf0b555dc3fap+0, 0x1.d072d4a07897cp+0, 0x1.d2f87080d89f2p+0,
    0x1.d5818dcfba487p+0, 0x1.d80e316c98398p+0, 0x1.da9e603db3285p+0, 0x1.dd321f301b460p+0,
    0x1.dfc97337b9b5fp+0, 0x1.e264614f5a129p+0, 0x1.e502ee78b3ff6p+0, 0x1.e7a51fbc74c83p+0,
    0x1.ea4afa2a490dap+0, 0x1.ecf482d8e67f1p+0, 0x1.efa1bee615a27p+0, 0x1.f252b376bba97p+0,
    0x1.f50765b6e4540p+0, 0x1.f7bfdad9cbe14p+0, 0x1.fa7c1819e90d8p+0, 0x1.fd3c22b8f71f1p+0,
};

} // namespace

VELLORAN_WIDE_VECTORS void VectorMath::naturalLog (const double* x, double* out, int n) noexcept
{
    // x = 2^k z with z in [0.70605, 1.41211) and c the centre of z's piece; ln x = k ln 2 + ln c
    // + ln (z / c). The offset keeps the integer arithmetic unsigned, which vectorises without
    // 64-bit arithmetic shifts.
    // Largest error: 2.4 units in the last place of ln x (measured over the whole normal range
    // against a long double logarithm), near 1 as well, where ln x itself is small. It is largest
    // just beside 1, where ln c and ln (z / c) nearly cancel and the rounding of ln c counts
    // twice; away from 1 it stays under 1.5.
    constexpr std::uint64_t offset = 0x4000000000000000ull - logSplitBits;
    constexpr std::uint64_t exponentMask = 0xfff0000000000000ull;
    constexpr std::uint64_t pieceMask = logPieces - 1;
    constexpr std::uint64_t halfPiece = 1ull << (logPieceShift - 1);
    constexpr std::uint64_t centreMask = ~((1ull << logPieceShift) - 1);
    constexpr std::uint64_t magicBits = 0x4330000000000000ull;   // 2^52: small integers in its mantissa
    constexpr double magic = 4503599627370496.0 + 1024.0;        // 2^52 and the offset's exponent

    for (int i = 0; i < n; ++i)
    {
        std::uint64_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        const auto shifted = bits + offset;
        const auto top = shifted & exponentMask;
        const auto zBits = bits - top + 0x4000000000000000ull;
        const auto kBits = (shifted >> 52) | magicBits;
        const auto piece = (shifted >> logPieceShift) & pieceMask;
        const auto centreBits = (zBits + halfPiece) & centreMask;

        double z, centre, kPlusMagic;
        std::memcpy (&z, &zBits, sizeof z);
        std::memcpy (&centre, &centreBits, sizeof centre);
        std::memcpy (&kPlusMagic, &kBits, sizeof kPlusMagic);
        const auto k = kPlusMagic - magic;

        // ln (z / c) = 2 atanh (s) = 2 (s + s^3/3 + s^5/5 + ...), s = (z - c) / (z + c), with
        // |s| <= 2^-10: the terms to s^5 leave a truncation under 2e-19 relative. z - c is exact
        // (the two lie within a factor of 2 of each other).
        const auto s = (z - centre) / (z + centre);
        const auto s2 = s * s;
        const auto lnZOverC = 2.0 * s + s * (s2 * (2.0 / 3.0 + s2 * (2.0 / 5.0)));
        out[i] = (k * ln2High + logOfCentre[piece]) + (lnZOverC + k * ln2Low);
    }
}

VELLORAN_WIDE_VECTORS void VectorMath::exponential (const double* x, double* out, int n) noexcept
{
    constexpr double stepsPerUnit = expSteps * 1.44269504088896338700;   // 128 / ln 2
    constexpr double shifter = 6755399441055744.0;                         // 1.5 x 2^52: adding it rounds to an integer
    constexpr double ln2HighPerStep = ln2High / expSteps;
    constexpr double ln2LowPerStep = ln2Low / expSteps;
    constexpr std::uint64_t stepMask = expSteps - 1;
    constexpr int stepBits = 7;                                            // log2 (expSteps)

    for (int i = 0; i < n; ++i)
    {
        // x = (m + j/128) ln 2 + r with |r| <= ln 2 / 256; e^x = 2^m 2^(j/128) e^r. k = 128 m + j
        // has at most 17 bits within -700 .. 700, so k x ln2HighPerStep is exact.
        // Largest error: 1 unit in the last place of e^x (half a unit from the table's rounding,
        // half from the last addition; the polynomial adds under 1 % of a unit).
        const auto kShifted = x[i] * stepsPerUnit + shifter;
        const auto k = kShifted - shifter;
        const auto r = (x[i] - k * ln2HighPerStep) - k * ln2LowPerStep;

        // k = 128 m + j sits in the low bits of the shifted value; 2^m goes straight into the
        // exponent of 2^(j/128).
        std::uint64_t kBits, stepBitsOfTable;
        std::memcpy (&kBits, &kShifted, sizeof kBits);
        const auto j = kBits & stepMask;
        const auto step = twoToTheStep[j];
        std::memcpy (&stepBitsOfTable, &step, sizeof stepBitsOfTable);
        const auto scaleBits = stepBitsOfTable + ((kBits >> stepBits) << 52);
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);

        // e^r - 1 to r^5: the truncation stays under 1e-18 relative.
        const auto r2 = r * r;
        const auto expM1 = r + r2 * (1.0 / 2.0 + r * (1.0 / 6.0)) + (r2 * r2) * (1.0 / 24.0 + r * (1.0 / 120.0));
        out[i] = scale + scale * expM1;
    }
}
