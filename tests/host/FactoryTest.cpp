// The module's factory as a host reads it through the raw VST3 interfaces: three classes with
// their identity, the same answers through every version of the factory interface, errors for
// every index past the last class, and the compatibility class's own object.

#include "HostFixture.h"
#include "RawVst3Host.h"

#include <array>
#include <limits>

namespace
{
    using namespace rawhost;
    using hosttest::bundle;

    constexpr auto productName = "Q7384 Velloran";

    // One row per class, in the order of the factory's indices. classId is the 16-byte class ID as
    // 32 hex digits, the form hexOf is compared with.
    struct ExpectedClass
    {
        const char* category;
        const char* classId;
        const char* subCategories;
    };

    // Bytes 0-3 shared, 4-7 naming the class, 8-15 the manufacturer and plug-in codes "Korr" "Vr38".
    constexpr std::array<ExpectedClass, 3> expectedClasses {{
        { "Audio Module Class",         "ABCDEF019182FAEB4B6F727256723338", "Fx|Dynamics|Surround" },
        { "Component Controller Class", "ABCDEF011234ABCD4B6F727256723338", "Fx|Dynamics|Surround" },
        { "Plugin Compatibility Class", "ABCDEF01C0DEF00D4B6F727256723338", "" },
    }};

    std::string fromUtf16 (const char16* text)
    {
        // The VST3 and JUCE character types differ in name but are both 16 bits wide, so only the
        // pointer type changes. The text must end in a zero, as no length is passed.
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString();
    }

    // A stream that keeps what the plug-in writes into it.
    class StringStream final : public IBStream
    {
    public:
        // Nothing can be read back through the interface: the count is set to zero and the call
        // reports failure.
        tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;
            return kResultFalse;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            // Each write is appended, so a document written in several pieces still ends up whole
            // in text.
            text.append (static_cast<const char*> (buffer), (size_t) numBytes);
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }

        tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }
        // There is no seeking, so the position is simply the number of bytes written so far.
        tresult PLUGIN_API tell (int64* position) override { *position = (int64) text.size(); return kResultOk; }
        tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
        // The count is a constant because the stream lives on the test's stack; a release must
        // never delete it.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        std::string text;
    };

    class ModuleFactory : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = Module::open (bundle(), error);
            // A fatal check, since the next line uses the module. When it fails in SetUp, the test
            // body is not run.
            ASSERT_NE (module, nullptr) << error;
            factory3 = query<IPluginFactory3> (module->factory(), IPluginFactory3_iid);
            ASSERT_TRUE (factory3);
        }

        std::unique_ptr<Module> module;
        // Declared after the module so that it is destroyed first: the reference to the factory is
        // given back while the module is still there.
        Ref<IPluginFactory3> factory3;
    };

    TEST_F (ModuleFactory, AnnouncesTheVendorAndAnswersForEveryFactoryInterface)
    {
        PFactoryInfo info;
        ASSERT_EQ (module->factory()->getFactoryInfo (&info), kResultOk);
        EXPECT_STREQ (info.vendor, "Korrindel");
        EXPECT_STREQ (info.url, "https://korrindel.example");
        EXPECT_STREQ (info.email, "");
        // The flags are compared as a whole, so any further flag would fail here too.
        EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
        EXPECT_EQ (module->factory()->getFactoryInfo (nullptr), kInvalidArgument);

        for (const auto* iid : { FUnknown_iid, IPluginFactory_iid, IPluginFactory2_iid, IPluginFactory3_iid })
        {
            // Starts as an error, so a query that never writes its result cannot pass. The refusal
            // check further down starts from kResultOk for the same reason.
            tresult result = kInternalError;
            auto asked = query<FUnknown> (module->factory(), iid, &result);
            EXPECT_EQ (result, kResultOk);
            // The pointers themselves are compared: whichever interface is asked for, the answer
            // has to be the same object.
            EXPECT_EQ (asked.get(), static_cast<FUnknown*> (factory3.get())) << "one object behind every version";
        }

        tresult result = kResultOk;
        EXPECT_FALSE (query<FUnknown> (module->factory(), Vst::IComponent_iid, &result));
        EXPECT_EQ (result, kNoInterface);

        EXPECT_EQ (factory3->setHostContext (nullptr), kNotImplemented) << "no host context given";
    }

    TEST_F (ModuleFactory, IsOneObjectPerModuleThatCountsItsHolders)
    {
        auto again = module->getPluginFactory();
        EXPECT_EQ (again.get(), module->factory());

        // Other hosts in this process may hold it too; each reference counts once.
        const auto held = module->factory()->addRef();
        EXPECT_GE (held, 3u) << "the module, the second call, the interface asked for, and this";
        // addRef returns the count with the new reference and release the count without it, so the
        // pair leaves the factory as it was found.
        EXPECT_EQ (module->factory()->release(), held - 1);
    }

    TEST_F (ModuleFactory, AnnouncesThreeClassesAlikeThroughAllThreeInfoCalls)
    {
        // Fatal, because the loop uses the factory's own count to index expectedClasses, which has
        // just three rows.
        ASSERT_EQ (factory3->countClasses(), (int32) expectedClasses.size());

        for (int32 i = 0; i < factory3->countClasses(); ++i)
        {
            PClassInfo info;
            PClassInfo2 info2;
            PClassInfoW infoW;
            ASSERT_EQ (factory3->getClassInfo (i, &info), kResultOk);
            ASSERT_EQ (factory3->getClassInfo2 (i, &info2), kResultOk);
            ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);

            const auto& want = expectedClasses[(size_t) i];
            SCOPED_TRACE (want.category);

            // The oldest structure carries only these four fields; the sub-categories, vendor and
            // versions come with the two newer ones.
            EXPECT_STREQ (info.category, want.category);
            EXPECT_EQ (hexOf (info.cid), want.classId);
            EXPECT_STREQ (info.name, productName);
            EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

            EXPECT_EQ (hexOf (info2.cid), want.classId);
            EXPECT_STREQ (info2.category, want.category);
            EXPECT_STREQ (info2.name, productName);
            EXPECT_STREQ (info2.subCategories, want.subCategories);
            EXPECT_STREQ (info2.vendor, "Korrindel");
            EXPECT_STREQ (info2.version, "1.0.2");
            EXPECT_STREQ (info2.sdkVersion, "VST 3.7.12");
            EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);

            EXPECT_EQ (hexOf (infoW.cid), want.classId);
            EXPECT_STREQ (infoW.category, want.category);
            // In the Unicode structure the name, vendor and versions are UTF-16 and need
            // converting, while the category and sub-categories stay 8-bit text.
            EXPECT_EQ (fromUtf16 (infoW.name), productName);
            EXPECT_STREQ (infoW.subCategories, want.subCategories);
            EXPECT_EQ (fromUtf16 (infoW.vendor), "Korrindel");
            EXPECT_EQ (fromUtf16 (infoW.version), "1.0.2");
            EXPECT_EQ (fromUtf16 (infoW.sdkVersion), "VST 3.7.12");
            // No fixed value is expected here, only that both calls report the same flags.
            EXPECT_EQ (infoW.classFlags, info2.classFlags);
        }
    }

    TEST_F (ModuleFactory, RefusesIndicesPastItsClassesAndMissingArguments)
    {
        // 3 is the first index past the last class. The negative ones catch a check of the upper
        // bound alone, and the two extremes catch arithmetic that would overflow before the check.
        for (const int32 index : { -1, 3, 4, 1000, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min() })
        {
            SCOPED_TRACE (index);
            PClassInfo info;
            PClassInfo2 info2;
            PClassInfoW infoW;
            EXPECT_EQ (factory3->getClassInfo (index, &info), kInvalidArgument);
            EXPECT_EQ (factory3->getClassInfo2 (index, &info2), kInvalidArgument);
            EXPECT_EQ (factory3->getClassInfoUnicode (index, &infoW), kInvalidArgument);
        }

        // Indices 0 and 2 are valid, so the missing structure is the only reason left to refuse.
        EXPECT_EQ (factory3->getClassInfo (0, nullptr), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfo2 (2, nullptr), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (2, nullptr), kInvalidArgument);

        // Starts as a non-null pointer, so finding it null afterwards proves that the failed call
        // cleared it.
        void* object = this;
        static const TUID unknownClass = INLINE_UID (0x7384A11C, 0x0DD5B0B0, 0x5EEDFACE, 0x00C0FFEE);
        // FIDString is a character pointer, but the class ID is passed through it as 16 raw bytes,
        // not as text. The unknown class may be refused with any error, whereas missing arguments
        // must give kInvalidArgument.
        EXPECT_NE (factory3->createInstance (reinterpret_cast<FIDString> (unknownClass), FUnknown_iid, &object), kResultOk);
        EXPECT_EQ (object, nullptr);
        EXPECT_EQ (factory3->createInstance (nullptr, FUnknown_iid, &object), kInvalidArgument);
        EXPECT_EQ (factory3->createInstance (reinterpret_cast<FIDString> (unknownClass), FUnknown_iid, nullptr), kInvalidArgument);
    }

    TEST_F (ModuleFactory, CompatibilityClassDeclaresThatItReplacesNoEarlierClass)
    {
        PClassInfo2 compatibilityClass;
        ASSERT_TRUE (module->findClass ("Plugin Compatibility Class", compatibilityClass));
        // This points into compatibilityClass rather than to a copy, so that structure has to stay
        // alive for as long as cid is used.
        const auto cid = reinterpret_cast<FIDString> (compatibilityClass.cid);

        Ref<IPluginCompatibility> compatibility;
        ASSERT_EQ (factory3->createInstance (cid, IPluginCompatibility_iid, compatibility.out()), kResultOk);
        ASSERT_TRUE (compatibility);

        StringStream stream;
        ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
        const auto json = juce::JSON::parse (juce::String (stream.text));
        // Fatal, since getArray gives a null pointer for anything but an array. An empty array
        // such as [] parses as one of size 0, which names no class to be replaced.
        ASSERT_TRUE (json.isArray()) << stream.text;
        EXPECT_EQ (json.getArray()->size(), 0);
        EXPECT_EQ (compatibility->getCompatibilityJSON (nullptr), kInvalidArgument);

        tresult result = kInternalError;
        auto asUnknown = query<FUnknown> (compatibility.get(), FUnknown_iid, &result);
        EXPECT_EQ (result, kResultOk);
        EXPECT_EQ (asUnknown.get(), static_cast<FUnknown*> (compatibility.get()));
        // result still holds kResultOk from the query above, so kNoInterface can only come from
        // this call.
        EXPECT_FALSE (query<FUnknown> (compatibility.get(), Vst::IComponent_iid, &result));
        EXPECT_EQ (result, kNoInterface);

        // The class is no component: asked for one, it gives nothing.
        void* object = this;
        // Here the class exists and only the interface is wrong, so the error differs from the one
        // for a missing argument. The pointer again starts non-null to show that it is cleared.
        EXPECT_EQ (factory3->createInstance (cid, Vst::IComponent_iid, &object), kNoInterface);
        EXPECT_EQ (object, nullptr);
    }

    // The component releases its instance under the plug-in's message-manager lock, so the
    // processor's destructor runs with the message thread already still: it must not wait for an
    // answer from it.
    TEST_F (ModuleFactory, AnInstanceItBuiltIsTornDownWithoutWaitingForTheHeldMessageThread)
    {
        std::string error;
        auto instance = Instance::create (*module, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        // Started first, so the teardown covers an instance that is running and not merely built.
        ASSERT_TRUE (instance->start());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Destroying the instance explicitly keeps the whole teardown between the two clock
        // readings; at the end of the scope it would go unmeasured.
        instance.reset();
        // A single wait that runs out takes 500 ms and fails the limit by itself, while 400 ms
        // leaves a slow machine ample time for an ordinary teardown.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 400.0) << "an unanswerable probe waits its full 500 ms";
    }
}
