// Steady-state processing must neither allocate nor wait on any lock but the
// effect renderer's. The test binary interposes the C allocator and the
// pthread locking calls, so that allocations made through malloc by JUCE
// containers and locks taken by any library are seen, not only operator new.
#include <gtest/gtest.h>

#include "NonFiniteInjector.h"
#include "core/ParameterLayout.h"
#include "core/TravulonProcessor.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers own malloc and the pthread calls themselves.
#define TRAVULON_AUDIT_SHIM 0
#else
#define TRAVULON_AUDIT_SHIM 1
#include <cerrno>
#include <malloc.h>
#include <pthread.h>
#endif

namespace
{
// What the shim saw on the thread that records: fixed storage, since the shim
// itself must not allocate.
struct Audit
{
    bool recording = false;
    const void* allowedLock = nullptr;
    std::size_t allocations = 0;
    std::size_t lockCount = 0;
    std::array<const void*, 16> locks {};

    void noteLock (const void* mutex) noexcept
    {
        if (! recording || mutex == allowedLock)
            return;
        for (std::size_t i = 0; i < juce::jmin (lockCount, locks.size()); ++i)
            if (locks[i] == mutex)
                return;
        if (lockCount < locks.size())
            locks[lockCount] = mutex;
        ++lockCount;
    }
};

thread_local Audit audit;

// Records what the calling thread does between construction and destruction.
struct ScopedAudit
{
    explicit ScopedAudit (const void* allowedLock = nullptr)
    {
        audit = {};
        audit.allowedLock = allowedLock;
        audit.recording = true;
    }
    ~ScopedAudit() { audit.recording = false; }
};
} // namespace

#if TRAVULON_AUDIT_SHIM
extern "C"
{
// glibc's own entry points, reached without going through the shim.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
int travulonRealMutexLock (pthread_mutex_t*);
int travulonRealMutexTrylock (pthread_mutex_t*);
__asm__ (".symver travulonRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver travulonRealMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");

static void noteAllocation() noexcept
{
    if (audit.recording)
        ++audit.allocations;
}

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    audit.noteLock (mutex);
    return travulonRealMutexLock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    audit.noteLock (mutex);
    return travulonRealMutexTrylock (mutex);
}
}
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class RealTimeSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if ! TRAVULON_AUDIT_SHIM
        GTEST_SKIP() << "the allocation and lock shim is left out of sanitizer builds";
#endif
        p.prepareToPlay (sampleRate, blockSize);
        for (int i = 0; i < blockSize; ++i)
            tone[(size_t) i] = 0.3f * std::sin (0.05f * (float) i);

        // The renderer's lock is the only one that applying commands takes.
        {
            ScopedAudit a;
            p.engine.renderer.applyPendingCommands();
            rendererLock = audit.lockCount == 1 ? audit.locks[0] : nullptr;
        }
        ASSERT_NE (rendererLock, nullptr) << "the shim did not see the renderer's lock";

        for (int i = 0; i < 50; ++i) // past the first blocks and any smoothing start-up
            processBlock();
    }

    void processBlock()
    {
        buffer.copyFrom (0, 0, tone.data(), blockSize);
        p.processBlock (buffer, midi);
    }

    // Processes blocks with the audit on; beforeBlock (given the block's
    // number) is what the host's wrapper does on the audio thread before it.
    void expectRealTimeSafe (int blocks, const std::function<void (int)>& beforeBlock = {})
    {
        for (int block = 0; block < blocks; ++block)
        {
            ScopedAudit a (rendererLock);
            if (beforeBlock)
                beforeBlock (block);
            processBlock();
            EXPECT_EQ (audit.allocations, 0u) << "block " << block;
            EXPECT_EQ (audit.lockCount, 0u) << "block " << block << ": locks other than the renderer's";
            if (HasFailure())
                return;
        }
    }

    // Sets a parameter the way a host's automation reaches it on the audio
    // thread. The listener calls take JUCE's own listener locks, which come
    // with any JUCE plug-in, so they stay outside the audit.
    void automate (const juce::String& id, float normalised)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValue (normalised);
        param->sendValueChangedMessageToListeners (normalised);
    }

    trv::TravulonProcessor p;
    juce::AudioBuffer<float> buffer { 12, blockSize };
    juce::MidiBuffer midi;
    std::array<float, blockSize> tone {};
    const void* rendererLock = nullptr;
};
} // namespace

TEST_F (RealTimeSafety, DefaultChainInSteadyState)
{
    expectRealTimeSafe (100);
}

// JUCE's VST3 wrapper tells the processing mode before every block, and a
// host may call reset between blocks: neither costs the audio thread a lock
// or an allocation, the reset's start from silence included.
TEST_F (RealTimeSafety, TheModeToldWithEveryBlockAndResets)
{
    expectRealTimeSafe (40, [this] (int block) {
        p.setNonRealtime (false);
        if (block % 10 == 0)
            p.reset();
    });
}

TEST_F (RealTimeSafety, EveryParameterAutomatedWhileProcessing)
{
    const auto& ids = trv::getParameterIDs();
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < ids.size(); ++i)
            automate (ids[i], (float) ((block * 7 + i * 13) % 101) / 100.0f);
        expectRealTimeSafe (1);
        if (HasFailure())
            return;
    }
}

TEST_F (RealTimeSafety, WalkAlongThePath)
{
    automate ("anim-mode", 1.0f); // the path
    automate ("osc_type", 1.0f / 3.0f); // orbit
    automate ("osc_speed", 1.0f);
    for (int i = 0; i < 10; ++i)
        processBlock();

    const auto start = p.parameters.getParameter ("walk")->getValue();
    expectRealTimeSafe (200);
    EXPECT_NE (p.parameters.getParameter ("walk")->getValue(), start) << "the walk did not move";
}

TEST_F (RealTimeSafety, BlocksWithFaultsAndBlocksLongerThanPrepared)
{
    // The guard hands what it finds to the message thread: a fault costs no
    // lock (the log file's included) and no allocation.
    const auto processAudited = [this] (juce::AudioBuffer<float>& block, const char* name) {
        ScopedAudit a (rendererLock);
        p.processBlock (block, midi);
        EXPECT_EQ (audit.allocations, 0u) << name;
        EXPECT_EQ (audit.lockCount, 0u) << name << ": locks other than the renderer's";
    };

    juce::AudioBuffer<float> longBlock (12, 3 * blockSize + 5);
    longBlock.clear();
    processAudited (longBlock, "long block");

    longBlock.setSample (0, 2 * blockSize + 7, std::numeric_limits<float>::quiet_NaN());
    processAudited (longBlock, "not a number in a long block");

    buffer.copyFrom (0, 0, tone.data(), blockSize);
    buffer.setSample (0, 9, 50.0f);
    processAudited (buffer, "loud sample");
}

TEST_F (RealTimeSafety, ValueNotFiniteMadeInsideAndTheBlocksAfter)
{
    // Every kind of effect, a reverb with its response loaded among them: the
    // guard clears all their memory in the block that comes out not finite,
    // and the first clean block after plays from cleared memory.
    automate ("scale", 0.0f); // delays of milliseconds, so that the blocks after play
    p.engine.renderer.registerEffect<testing_support::NonFiniteInjector>();
    p.engine.renderer.loadEffects (testing_support::chainOf (
        { "NonFiniteInjector", "Delay", "Gain", "eq", "Filter", "Reverb impulse=Submarine", "LFE" }));
    testing_support::settleResponses (p.engine.renderer, [this] { processBlock(); }, 50);
    auto* injector = testing_support::NonFiniteInjector::find (p.engine.renderer);
    ASSERT_NE (injector, nullptr);

    for (const float value : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
        for (int block = 0; block < 3; ++block)
        {
            if (block == 0)
                injector->arm (value, 9);
            {
                ScopedAudit a (rendererLock);
                processBlock();
                EXPECT_EQ (audit.allocations, 0u) << value << ", block " << block;
                EXPECT_EQ (audit.lockCount, 0u) << value << ", block " << block << ": locks other than the renderer's";
            }
            // The guard caught it, and the blocks after play.
            float loudest = 0.0f;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                loudest = std::max (loudest, buffer.getMagnitude (ch, 0, blockSize));
            EXPECT_EQ (loudest == 0.0f, block == 0) << value << ", block " << block;
        }
}
