// Drives the built bundle through the raw VST3 interfaces, without JUCE's hosting layer,
// checking the points a VST3 validator looks at: factory and class info, buses and
// arrangements, sample sizes, parameter flags and texts, state streams and processing.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <public.sdk/source/common/memorystream.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using namespace Steinberg;

namespace
{
// Reads a zero-terminated UTF-16 String128 from the SDK by reinterpreting its characters as JUCE
// UTF-16 code units.
juce::String toString (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// Holds one reference to an SDK interface and releases it when destroyed. A pointer stored in ptr
// must already carry the reference being handed over, as pointers from createInstance and
// queryInterface do.
template <typename Interface>
struct Ref
{
    Interface* ptr = nullptr;
    ~Ref()
    {
        if (ptr != nullptr)
            ptr->release();
    }
    Interface* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

// Returns nullptr both for a null source and for an interface the source does not implement. A
// pointer that comes back carries a new reference, which the caller must release.
template <typename Interface, typename Source>
Interface* queryInterface (Source* source)
{
    void* result = nullptr;
    if (source == nullptr || source->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Steinberg's MemoryStream that also reports its size, as hosts' streams commonly do: the
// wrapper then reads a state into a block of exactly that size.
class SizedMemoryStream : public MemoryStream, public ISizeableStream
{
public:
    using MemoryStream::MemoryStream;

    // Answers ISizeableStream itself, adding a reference as queryInterface must. Every other
    // interface is left to MemoryStream.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        return MemoryStream::queryInterface (iid, obj);
    }

    // Both base classes declare addRef and release. Forwarding both to MemoryStream gives the two
    // interfaces one shared reference count.
    uint32 PLUGIN_API addRef() override { return MemoryStream::addRef(); }
    uint32 PLUGIN_API release() override { return MemoryStream::release(); }

    // Reports the memory stream's current size. That lets a reader allocate a block of exactly
    // this many bytes before reading.
    tresult PLUGIN_API getStreamSize (int64& result) override
    {
        result = getSize();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 newSize) override
    {
        setSize (newSize);
        return kResultOk;
    }
};

// Host-side parameter changes for one process() call, one point per parameter. They live on
// the caller's stack for the duration of the call, so reference counting is moot.
class ParameterChangeList : public Vst::IParameterChanges
{
public:
    // Each call appends its own queue, so the same id added twice shows up as two entries.
    void add (Vst::ParamID id, Vst::ParamValue value) { queues.push_back ({ id, value }); }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    // Indexes outside the list give nullptr rather than reading past the vector.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    // The plug-in cannot add output changes to this list: addParameterData always returns nullptr.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Constant counts make addRef and release no-ops, so the plug-in can never delete a list that
    // lives on the caller's stack.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : public Vst::IParamValueQueue
    {
        Queue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }

        // The single point sits at sample offset 0, so the value applies from the start of the
        // block.
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& valueOut) override
        {
            if (index != 0)
                return kResultFalse;

            sampleOffset = 0;
            valueOut = value;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        Vst::ParamValue value;
    };

    std::vector<Queue> queues;
};

// The buffers of one in-place, stereo, 32-bit process() call, laid out as a host does.
struct StereoProcessData
{
    // In place: the input and output buses share one channel array, so the processor writes its
    // output over the input samples.
    StereoProcessData (float* left, float* right, int numSamples) : channels { left, right }
    {
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = outputs.channelBuffers32 = channels;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
    }

    // Copying is deleted because the buses point at this object's own channels array and data
    // points at its own buses. A copy would still point into the original object.
    StereoProcessData (const StereoProcessData&) = delete;
    StereoProcessData& operator= (const StereoProcessData&) = delete;

    float* channels[2];
    Vst::AudioBusBuffers inputs {}, outputs {};
    Vst::ProcessData data {};
};

// Plays a steady 0.25 sine, stereo, 48 kHz, in 512-sample blocks through the raw interface.
class SinePlayer
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;

    SinePlayer (Vst::IComponent& c, Vst::IAudioProcessor& p) : component (c), processor (p) {}

    // Follows the usual host order: processing setup, bus activation, setActive, then
    // setProcessing. stop undoes the last two in reverse order.
    void start()
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        ASSERT_EQ (processor.setupProcessing (setup), kResultOk);
        ASSERT_EQ (component.activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultOk);
        ASSERT_EQ (component.activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
        ASSERT_EQ (component.setActive (true), kResultOk);
        processor.setProcessing (true);
    }

    void stop()
    {
        processor.setProcessing (false);
        component.setActive (false);
    }

    // Returns the block's RMS over both channels. A failed call or a non-finite sample clears
    // allFinite; peak keeps the largest magnitude so far.
    double play (Vst::IParameterChanges* changes)
    {
        // position runs on across calls, so the 1 kHz sine continues without a phase jump between
        // blocks.
        for (int i = 0; i < blockSize; ++i, ++position)
            left[(size_t) i] = right[(size_t) i] =
                0.25f
                * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) position / sampleRate);

        StereoProcessData call (left.data(), right.data(), blockSize);
        call.data.inputParameterChanges = changes;

        // A failed process() call counts as a failure in allFinite, just as a non-finite sample
        // does.
        if (processor.process (call.data) != kResultOk)
            allFinite = false;

        double sum = 0.0;
        for (const auto* channel : { &left, &right })
            for (const float y : *channel)
            {
                allFinite = allFinite && std::isfinite (y);
                peak = std::max (peak, (double) std::abs (y));
                sum += (double) y * y;
            }

        // Divides by 2 × 512 = 1024 samples. A 0.25 sine that passes unchanged gives about 0.25/√2
        // ≈ 0.177.
        return std::sqrt (sum / (2.0 * blockSize));
    }

    bool allFinite = true;
    double peak = 0.0;

private:
    Vst::IComponent& component;
    Vst::IAudioProcessor& processor;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    juce::int64 position = 0;
};

// Copies the bytes the component writes, so two states can be compared for byte equality.
std::vector<char> stateOf (Vst::IComponent& component)
{
    MemoryStream stream;
    EXPECT_EQ (component.getState (&stream), kResultOk);
    return { stream.getData(), stream.getData() + stream.getSize() };
}

class Vst3Module : public ::testing::Test
{
protected:
    // dlopen resolves all symbols up front and keeps them local to this module. ModuleEntry has to
    // succeed before the factory is fetched, and the factory's reference is then owned by the
    // factory member.
    void SetUp() override
    {
        const auto library = juce::File (KORVALENT_VST3_MODULE);
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        using EntryFunction = bool (*) (void*);
        auto moduleEntry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_TRUE (moduleEntry (handle));

        using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();
        auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory.ptr = getFactory();
        ASSERT_TRUE (factory);
    }

    // The factory is released before ModuleExit and dlclose, because its code lives in the library
    // being closed. ptr is cleared afterwards so that Ref's destructor does not release it a
    // second time.
    void TearDown() override
    {
        if (factory.ptr != nullptr)
        {
            factory.ptr->release();
            factory.ptr = nullptr;
        }

        if (handle != nullptr)
        {
            if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                moduleExit();
            dlclose (handle);
        }
    }

    // Takes the first class whose category matches, copying its info into found. Returns false if
    // no class matches.
    bool findClass (const char* category, PClassInfo& found)
    {
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            {
                found = info;
                return true;
            }
        }
        return false;
    }

    // A component and its controller, initialised and connected to nothing but each other's state.
    struct Instance
    {
        Ref<Vst::IComponent> component;
        Ref<Vst::IAudioProcessor> processor;
        Ref<Vst::IEditController> controller;
        Ref<Vst::IConnectionPoint> componentConnection;
        Ref<Vst::IConnectionPoint> controllerConnection;
    };

    // A failing ASSERT here returns only from createInstance, leaving members unset. Callers must
    // therefore check the members they need afterwards, or check HasFatalFailure.
    void createInstance (Instance& instance)
    {
        PClassInfo componentInfo;
        ASSERT_TRUE (findClass (kVstAudioEffectClass, componentInfo));

        ASSERT_EQ (factory->createInstance (componentInfo.cid, Vst::IComponent::iid,
                                            reinterpret_cast<void**> (&instance.component.ptr)),
                   kResultOk);
        ASSERT_EQ (instance.component->initialize (nullptr), kResultOk);
        // The processor interface is another view of the same component object, so it holds a
        // reference of its own.
        instance.processor.ptr = queryInterface<Vst::IAudioProcessor> (instance.component.ptr);
        ASSERT_TRUE (instance.processor);

        TUID controllerId;
        ASSERT_EQ (instance.component->getControllerClassId (controllerId), kResultOk);

        // A single-component effect answers the controller interface itself; otherwise make the controller.
        instance.controller.ptr = queryInterface<Vst::IEditController> (instance.component.ptr);
        if (! instance.controller)
        {
            ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid,
                                                reinterpret_cast<void**> (&instance.controller.ptr)),
                       kResultOk);
            ASSERT_EQ (instance.controller->initialize (nullptr), kResultOk);

            // As hosts do, connect the two halves so the controller finds its processor.
            instance.componentConnection.ptr = queryInterface<Vst::IConnectionPoint> (instance.component.ptr);
            instance.controllerConnection.ptr = queryInterface<Vst::IConnectionPoint> (instance.controller.ptr);
            ASSERT_TRUE (instance.componentConnection && instance.controllerConnection);
            // Each half is connected to the other, so messages can flow in both directions.
            instance.componentConnection->connect (instance.controllerConnection.ptr);
            instance.controllerConnection->connect (instance.componentConnection.ptr);
        }
    }

    // The halves are disconnected before either is terminated. A controller that also answers
    // IComponent is the component itself, so it is not terminated here; the component's own
    // terminate at the end covers it.
    void destroyInstance (Instance& instance)
    {
        if (instance.componentConnection && instance.controllerConnection)
        {
            instance.componentConnection->disconnect (instance.controllerConnection.ptr);
            instance.controllerConnection->disconnect (instance.componentConnection.ptr);
        }

        if (instance.controller && queryInterface<Vst::IComponent> (instance.controller.ptr) == nullptr)
            instance.controller->terminate();
        else if (auto* self = queryInterface<Vst::IComponent> (instance.controller.ptr))
            self->release();

        if (instance.component)
            instance.component->terminate();
    }

    void* handle = nullptr;
    Ref<IPluginFactory> factory;
};
} // namespace

TEST_F (Vst3Module, FactoryAndClassInfo)
{
    PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Ondrel DSP");

    // There are exactly two classes: one audio effect component and one controller, both counted
    // below.
    ASSERT_EQ (factory->countClasses(), 2);

    // IPluginFactory2 adds the per-class vendor, version and subcategories that are checked below.
    Ref<IPluginFactory2> factory2;
    factory2.ptr = queryInterface<IPluginFactory2> (factory.ptr);
    ASSERT_TRUE (factory2);

    int components = 0, controllers = 0;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.name, "Korvalent");
        EXPECT_STREQ (info.vendor, "Ondrel DSP");
        EXPECT_STREQ (info.version, "1.0.0");

        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            ++components;
            EXPECT_STREQ (info.subCategories, "Fx|EQ");
        }
        else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
        {
            ++controllers;
        }
    }

    EXPECT_EQ (components, 1);
    EXPECT_EQ (controllers, 1);
}

TEST_F (Vst3Module, BusesArrangementsAndSampleSizes)
{
    Instance instance;
    createInstance (instance);
    ASSERT_TRUE (instance.processor);

    EXPECT_EQ (instance.component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (instance.component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (instance.component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (instance.component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    Vst::BusInfo input {}, output {};
    ASSERT_EQ (instance.component->getBusInfo (Vst::kAudio, Vst::kInput, 0, input), kResultOk);
    ASSERT_EQ (instance.component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, output), kResultOk);
    EXPECT_EQ (input.channelCount, 2);
    EXPECT_EQ (output.channelCount, 2);
    EXPECT_EQ (toString (input.name), "Input");
    EXPECT_EQ (toString (output.name), "Output");

    EXPECT_EQ (instance.processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (instance.processor->canProcessSampleSize (Vst::kSample64), kResultTrue);

    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
    // The arrangement is accepted only when input and output agree, either both mono or both
    // stereo.
    EXPECT_EQ (instance.processor->setBusArrangements (&mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ (instance.processor->setBusArrangements (&stereo, 1, &mono, 1), kResultFalse);
    EXPECT_EQ (instance.processor->setBusArrangements (&mono, 1, &mono, 1), kResultTrue);
    EXPECT_EQ (instance.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);

    // A fresh instance starts in its default Live mode, so it reports no latency.
    EXPECT_EQ (instance.processor->getLatencySamples(), 0u);

    destroyInstance (instance);
}

TEST_F (Vst3Module, ParameterInfoFlagsAndTexts)
{
    Instance instance;
    createInstance (instance);
    ASSERT_TRUE (instance.controller);

    const char* const names[] { "High", "Mid",    "Low Mid",   "Bass",       "LPF",      "Mid Smart",   "Low Mid Smart",
                                "HPF",  "Colour", "Low Focus", "Auto Level", "EQ Blend", "Master Mode", "Bypass" };

    // Fourteen parameters, listed in the same order as the hosted test's names. The flag checks
    // below use index 13 for the bypass and index 12 for the one that cannot be automated.
    ASSERT_EQ (instance.controller->getParameterCount(), 14);

    for (int32 i = 0; i < 14; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (instance.controller->getParameterInfo (i, info), kResultOk);
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (toString (info.title), names[i]);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, i == 13);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0, i != 12);
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0);
        EXPECT_EQ (toString (info.units), i < 4 ? "dB" : "");

        Vst::String128 text {};
        ASSERT_EQ (instance.controller->getParamStringByValue (info.id, info.defaultNormalizedValue, text), kResultOk);
        // Indices 0 to 3 are the dB bands, index 8 is Colour and index 11 is EQ Blend; all the
        // rest are switches whose default is Off.
        const juce::String expectedDefault = i < 4 ? "0.0 dB" : (i == 8 ? "0.00" : (i == 11 ? "100%" : "Off"));
        EXPECT_EQ (toString (text), expectedDefault);

        if (i == 3)
        {
            ASSERT_EQ (instance.controller->getParamStringByValue (info.id, 0.0, text), kResultOk);
            EXPECT_EQ (toString (text), "-8.0 dB");
        }
    }

    destroyInstance (instance);
}

TEST_F (Vst3Module, StateStreamsAndProcessing)
{
    Instance first, second;
    createInstance (first);
    createInstance (second);
    // Only the first instance processes audio; the second one is used only to receive the state.
    ASSERT_TRUE (first.processor && second.processor);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
    ASSERT_EQ (first.processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (first.component->setActive (true), kResultOk);
    first.processor->setProcessing (true);

    // call keeps raw pointers into left and right, so these vectors must not be resized while it
    // is in use.
    std::vector<float> left (256), right (256);
    StereoProcessData call (left.data(), right.data(), 256);
    auto& data = call.data;

    double energy = 0.0;
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 256; ++i)
            left[(size_t) i] = right[(size_t) i] = 0.25f * (float) std::sin (0.13 * (block * 256 + i));

        ASSERT_EQ (first.processor->process (data), kResultOk);

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]));
            energy += left[(size_t) i] * left[(size_t) i];
        }
    }
    // A 0.25 sine averages 0.03125 per squared sample. Over 20 × 256 = 5120 left-channel samples
    // that is about 160, so the floor of 1 fails only for near-silent output.
    EXPECT_GT (energy, 1.0);

    first.processor->setProcessing (false);
    first.component->setActive (false);

    // A moved parameter travels through the component's state stream into a fresh instance.
    Vst::ParameterInfo bassInfo {};
    ASSERT_EQ (first.controller->getParameterInfo (3, bassInfo), kResultOk);
    // The normalised value is set through the controller. The test then checks that it reaches the
    // component's state stream.
    first.controller->setParamNormalized (bassInfo.id, 0.75);

    MemoryStream stream;
    ASSERT_EQ (first.component->getState (&stream), kResultOk);
    EXPECT_GT (stream.getSize(), 0);

    // The stream is rewound before each reader, because the previous write or read leaves its
    // position at the end.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (second.component->setState (&stream), kResultOk);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    // The controller reads the same component state. This is the path by which the second
    // instance's parameter values get updated.
    second.controller->setComponentState (&stream);
    EXPECT_NEAR (second.controller->getParamNormalized (bassInfo.id), 0.75, 1.0e-6);

    destroyInstance (first);
    destroyInstance (second);
}

TEST_F (Vst3Module, StateWithAnOversizedPrivateDataTrailerIsRejected)
{
    Instance target, source;
    createInstance (target);
    createInstance (source);
    ASSERT_TRUE (target.controller && source.controller);

    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < target.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (target.controller->getParameterInfo (i, info), kResultOk);
        ids.push_back (info.id);
    }
    // The rest of the test reaches parameters by their ids in this list, using the same order as
    // the fixed names.
    ASSERT_EQ (ids.size(), 14u);

    // In single precision, as the processor holds them; the values set below are exact there.
    const auto parametersOf = [&ids] (Instance& instance)
    {
        // Narrows each value to float, so that values from the target and the source compare
        // exactly.
        std::vector<float> values;
        for (const auto id : ids)
            values.push_back ((float) instance.controller->getParamNormalized (id));
        return values;
    };

    // Settings that a careless restore would lose (High, Colour), and different ones to restore (Bass).
    target.controller->setParamNormalized (ids[0], 0.25);
    target.controller->setParamNormalized (ids[8], 0.5);
    source.controller->setParamNormalized (ids[3], 0.75);

    // Captured before the crafted input, so any change the rejected state causes shows up as a
    // byte difference.
    const auto stateBefore = stateOf (*target.component.ptr);
    const auto parametersBefore = parametersOf (target);

    // "VC2!", a 32-bit text length, text, then a JUCE private-data trailer whose 64-bit size
    // (2^64 - 1000) claims far more than the 131 bytes there are.
    std::vector<char> crafted;
    const auto append = [&crafted] (const void* bytes, size_t size)
    { crafted.insert (crafted.end(), static_cast<const char*> (bytes), static_cast<const char*> (bytes) + size); };
    // Bytes are written little-endian through swapIfBigEndian.
    append ("VC2!", 4);
    const auto textLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    append (&textLength, sizeof (textLength));
    append ("<PARAMETERS>", 12);
    crafted.insert (crafted.end(), 88, 'A');
    const auto trailerSize = juce::ByteOrder::swapIfBigEndian (std::numeric_limits<juce::uint64>::max() - 999);
    append (&trailerSize, sizeof (trailerSize));
    append ("JUCEPrivateData", 15);
    // 4 + 4 + 12 + 88 + 8 + 15 = 131 bytes.
    ASSERT_EQ (crafted.size(), 131u);

    // A size-reporting stream is read into a block of exactly that size, others into a
    // growing one; reading past either shows under AddressSanitizer.
    SizedMemoryStream sizedStream (crafted.data(), (TSize) crafted.size());
    MemoryStream plainStream (crafted.data(), (TSize) crafted.size());

    // The return value of setState is not checked. What counts is that neither the component's
    // saved state nor the controller's parameters changed.
    for (MemoryStream* stream : { static_cast<MemoryStream*> (&sizedStream), &plainStream })
    {
        SCOPED_TRACE (stream == &sizedStream ? "size-reporting stream" : "plain stream");
        target.component->setState (stream);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        target.controller->setComponentState (stream);

        EXPECT_EQ (stateOf (*target.component.ptr), stateBefore);
        EXPECT_EQ (parametersOf (target), parametersBefore);
    }

    // A real state, with JUCE's own trailer, still restores through the same kind of stream.
    auto valid = stateOf (*source.component.ptr);
    SizedMemoryStream validStream (valid.data(), (TSize) valid.size());
    EXPECT_EQ (target.component->setState (&validStream), kResultOk);
    validStream.seek (0, IBStream::kIBSeekSet, nullptr);
    target.controller->setComponentState (&validStream);

    // After a valid restore the target saves exactly the bytes it was given, and its parameters
    // match the source's.
    EXPECT_EQ (stateOf (*target.component.ptr), valid);
    EXPECT_EQ (parametersOf (target), parametersOf (source));

    destroyInstance (target);
    destroyInstance (source);
}

TEST_F (Vst3Module, NonFiniteParameterValuesInProcessLeaveNoTrace)
{
    // In blocks of 512 samples: the bad value arrives at badBlock, the default again at
    // restoreBlock; after about 0.5 s the output is checked against a run that never saw the
    // bad value, and again after a deactivation and activation (prepareToPlay) at reactivateBlock.
    constexpr int badBlock = 20, restoreBlock = 30, settledBlock = 78, reactivateBlock = 88, endBlock = 118;
    // The window length is 10 blocks of 512 samples, about 0.107 s at 48 kHz.
    constexpr int window = 10;

    struct Trace
    {
        std::vector<double> rms;
        bool allFinite = false;
        double peak = 0.0;
    };

    // Each run uses a fresh instance, played for endBlock blocks. With no id the run sends no
    // changes and serves as the reference. HasFatalFailure catches a createInstance that stopped
    // on a failed ASSERT, which cannot end this lambda by itself.
    const auto run = [this] (std::optional<Vst::ParamID> id, Vst::ParamValue bad, Vst::ParamValue ordinary)
    {
        Trace trace;
        Instance instance;
        createInstance (instance);
        if (HasFatalFailure())
            return trace;

        SinePlayer player (*instance.component.ptr, *instance.processor.ptr);
        player.start();

        for (int block = 0; block < endBlock; ++block)
        {
            // Stopping and starting again runs setActive off and on in the middle of the run. The
            // output must also settle after that.
            if (block == reactivateBlock)
            {
                player.stop();
                player.start();
            }

            // A new list each block lives only for that play call; blocks other than badBlock and
            // restoreBlock send it empty.
            ParameterChangeList changes;
            if (id && block == badBlock)
                changes.add (*id, bad);
            if (id && block == restoreBlock)
                changes.add (*id, ordinary);

            trace.rms.push_back (player.play (&changes));
        }

        player.stop();
        destroyInstance (instance);
        trace.allFinite = player.allFinite;
        trace.peak = player.peak;
        return trace;
    };

    // Takes the quadratic mean of the per-block RMS values over one window, which equals the RMS
    // over all of the window's samples.
    const auto windowRms = [] (const Trace& trace, int start)
    {
        double sum = 0.0;
        for (int block = start; block < start + window; ++block)
            sum += trace.rms[(size_t) block] * trace.rms[(size_t) block];
        return std::sqrt (sum / window);
    };

    // One instance lives through the whole test, as in a session: without a host run loop
    // the framework's plug-in message thread then starts once, instead of being stopped and
    // started again for each of the 43 short-lived instances below.
    Instance probe;
    createInstance (probe);
    ASSERT_TRUE (probe.controller);
    std::vector<Vst::ParameterInfo> parameters ((size_t) probe.controller->getParameterCount());
    for (size_t i = 0; i < parameters.size(); ++i)
        ASSERT_EQ (probe.controller->getParameterInfo ((int32) i, parameters[i]), kResultOk);
    // The 43 instances are the 14 × 3 bad-value runs plus the reference run.
    ASSERT_EQ (parameters.size(), 14u);

    const auto reference = run (std::nullopt, 0.0, 0.0);
    ASSERT_EQ (reference.rms.size(), (size_t) endBlock);
    ASSERT_TRUE (reference.allFinite);

    const struct
    {
        const char* name;
        Vst::ParamValue value;
    } badValues[] { { "NaN", std::numeric_limits<double>::quiet_NaN() },
                    { "+inf", std::numeric_limits<double>::infinity() },
                    { "-inf", -std::numeric_limits<double>::infinity() } };

    // Each parameter gets each non-finite value, then its own default at restoreBlock.
    for (const auto& parameter : parameters)
        for (const auto& bad : badValues)
        {
            SCOPED_TRACE (toString (parameter.title) + " " + bad.name);
            const auto trace = run (parameter.id, bad.value, parameter.defaultNormalizedValue);
            ASSERT_EQ (trace.rms.size(), (size_t) endBlock);

            EXPECT_TRUE (trace.allFinite);
            // The input peak is 0.25, so the limit allows output up to 64 times the input peak.
            EXPECT_LE (trace.peak, 16.0);

            // Block 78 comes 48 blocks after the restore, 48 × 512 = 24576 samples or about 0.51
            // s. Block 108 is the last full window before the end, 20 blocks after reactivation.
            for (const int start : { settledBlock, endBlock - window })
            {
                const auto expected = windowRms (reference, start);
                // A floor of 0.1 keeps the test from passing by comparing two silent outputs,
                // since an unchanged 0.25 sine gives about 0.177.
                ASSERT_GT (expected, 0.1);
                // The window RMS must be within 2 percent of the reference run's.
                EXPECT_NEAR (windowRms (trace, start), expected, 0.02 * expected) << "from block " << start;
            }
        }

    destroyInstance (probe);
}
