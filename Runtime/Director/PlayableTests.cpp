#include "Runtime/Director/Playable.h"
#include "Runtime/Director/Testing/ForwardRecordingPlayable.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class PlayableGraphTest : public ::testing::Test
{
protected:
    void SetUp() override { CreatePlayableGraphData(); }
    void TearDown() override { DestroyPlayableGraphData(); }

    Playable* Make() { return NewPlayable<Playable>(kPlayableKindGeneric); }
};

// Answers a fixed worker-thread suitability and records what the walk showed it.
class ProbePlayable : public Playable
{
public:
    explicit ProbePlayable(bool worker = true) : Playable(kPlayableKindGeneric), m_Worker(worker) {}
    bool CanRunOnWorkerThread() const override
    {
        ++workerQuestions;
        return m_Worker;
    }
    void OnDestroy() override
    {
        if (destroyLog != nullptr)
            destroyLog->push_back(this);
    }

    mutable int workerQuestions = 0;
    std::vector<Playable*>* destroyLog = nullptr;

private:
    bool m_Worker;
};

struct VisitRecord
{
    Playable* node;
    Playable* parent;
};

void RecordVisit(void* userData, Playable* node, Playable* parent, void*, int32_t, int32_t)
{
    static_cast<std::vector<VisitRecord>*>(userData)->push_back(VisitRecord{node, parent});
}

PlayableTraversalContext MakeContext(bool visitPlaying)
{
    return PlayableTraversalContext{RecordVisit, false, 0, visitPlaying};
}

TEST_F(PlayableGraphTest, FourthInputMovesToTheNextBucketKeepingWeights)
{
    Playable* mixer = Make();
    Playable* inputs[4];
    for (int index = 0; index < 4; ++index)
    {
        inputs[index] = Make();
        ASSERT_TRUE(PlayableConnect(inputs[index], mixer, 0, -1));
        PlayableSetInputWeight(mixer, index, 0.25f * float(index));
        if (index < 3)
        {
            EXPECT_EQ(mixer->GetConnections().bucket, 0) << index;
        }
    }
    EXPECT_EQ(mixer->GetConnections().bucket, 1);
    EXPECT_EQ(mixer->GetConnections().inputs.capacity(), 8u);
    EXPECT_EQ(mixer->GetConnections().outputs.size(), 1u);
    for (int index = 0; index < 4; ++index)
    {
        EXPECT_EQ(mixer->GetInput(index), inputs[index]);
        EXPECT_FLOAT_EQ(PlayableGetInputWeight(mixer, index), 0.25f * float(index));
    }
    ConnectionPoolCounts counts = GetConnectionPoolCounts();
    EXPECT_EQ(counts.inUse[1], 1);
    EXPECT_EQ(counts.inUse[0], 4);
    DestroyPlayable(mixer);
    EXPECT_EQ(RunPlayableDeletionPass(), 5);
    counts = GetConnectionPoolCounts();
    EXPECT_EQ(counts.inUse[0] + counts.inUse[1], 0);
}

TEST_F(PlayableGraphTest, LargestBucketDoublesInPlace)
{
    Playable* mixer = Make();
    for (int index = 0; index < 70; ++index)
        ASSERT_TRUE(PlayableConnect(nullptr, mixer, 0, -1));
    EXPECT_EQ(mixer->GetConnections().bucket, 4);
    EXPECT_EQ(mixer->GetConnections().inputs.capacity(), 128u);
    EXPECT_EQ(mixer->GetInputCount(), 70);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(mixer, 69), 1.0f);
    DestroyPlayable(mixer);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, ConnectionErrorsLogTheirPortsAndChangeNothing)
{
    Playable* consumer = Make();
    Playable* other = Make();
    Playable* source = Make();
    ASSERT_TRUE(PlayableConnect(nullptr, consumer, 0, -1));
    ASSERT_TRUE(PlayableConnect(nullptr, consumer, 0, -1));

    struct Case
    {
        const char* name;
        Playable* target;
        int32_t sourcePort;
        int32_t targetPort;
        bool connected;
        const char* message;
    };
    const Case cases[] = {
        {"target port past the inputs", consumer, 0, 2, false, nullptr},
        {"missing source port", consumer, 1, -1, false,
         "attempting to explicitely set an output connection to a non-existing port"},
        {"negative source port", consumer, -2, -1, false,
         "attempting to explicitely set an output connection to a non-existing port"},
        {"existing target port", consumer, -1, 1, true, nullptr},
        {"output already connected", other, 0, -1, false,
         "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"},
    };
    for (const Case& test : cases)
    {
        LogCapture log;
        EXPECT_EQ(PlayableConnect(source, test.target, test.sourcePort, test.targetPort), test.connected) << test.name;
        EXPECT_EQ(source->GetOutput(0), test.connected || test.target == other ? consumer : nullptr) << test.name;
        EXPECT_EQ(int(log.Entries().size()), test.message != nullptr ? 1 : 0) << test.name;
        if (test.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(test.message)) << test.name;
        }
    }
    EXPECT_EQ(consumer->GetInputCount(), 2);
    EXPECT_EQ(consumer->GetInput(1), source);
    EXPECT_EQ(other->GetInputCount(), 0);

    LogCapture log;
    PlayableDisconnectInput(consumer, 5);
    PlayableDisconnectInput(consumer, -1);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (5)"));
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (-1)"));
    PlayableSetInputWeight(consumer, 1, 0.5f);
    PlayableDisconnectInput(consumer, 1);
    EXPECT_EQ(consumer->GetInputCount(), 2);
    EXPECT_EQ(consumer->GetInput(1), nullptr);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(consumer, 1), 0.5f);
    EXPECT_EQ(source->GetOutput(0), nullptr);

    DestroyPlayable(consumer);
    DestroyPlayable(other);
    DestroyPlayable(source);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, WeightsIgnoreNegativeValuesAndMissingPorts)
{
    Playable* mixer = Make();
    ASSERT_TRUE(PlayableConnect(nullptr, mixer, 0, -1));
    LogCapture log;
    PlayableSetInputWeight(mixer, 0, 0.75f);
    PlayableSetInputWeight(mixer, 0, -0.5f);
    PlayableSetInputWeight(mixer, 1, 0.25f);
    PlayableSetInputWeight(mixer, -1, 0.25f);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(mixer, 0), 0.75f);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(mixer, 1), -1.0f);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(mixer, -1), -1.0f);
    EXPECT_TRUE(log.Entries().empty());
    DestroyPlayable(mixer);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, CyclicConnectIsRefused)
{
    Playable* root = Make();
    Playable* middle = Make();
    Playable* leaf = Make();
    ASSERT_TRUE(PlayableConnect(middle, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(leaf, middle, 0, -1));
    PlayableDisconnectInput(root, 0);
    ASSERT_EQ(middle->GetOutput(0), nullptr);

    LogCapture log;
    EXPECT_FALSE(PlayableConnect(middle, leaf, 0, -1));
    EXPECT_FALSE(PlayableConnect(root, root, 0, -1));
    EXPECT_EQ(log.Count("Cannot connect playables: the connection would create a cycle"), 2);
    EXPECT_EQ(leaf->GetInputCount(), 0);
    EXPECT_EQ(root->GetInputCount(), 1);
    EXPECT_EQ(middle->GetOutput(0), nullptr);
    EXPECT_TRUE(PlayableConnect(middle, root, 0, 0));

    DestroyPlayable(root);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, DryBucketDoublesAtTheNextReplenish)
{
    std::vector<PlayableConnections*> held;
    for (int index = 0; index < 3; ++index)
        held.push_back(AcquireConnections(2));
    ConnectionPoolCounts counts = GetConnectionPoolCounts();
    EXPECT_EQ(counts.created[2], 3);
    EXPECT_TRUE(counts.shortage);

    ReplenishConnectionPool();
    counts = GetConnectionPoolCounts();
    EXPECT_EQ(counts.created[2], 6);
    EXPECT_EQ(counts.inUse[2], 3);
    EXPECT_FALSE(counts.shortage);
    EXPECT_EQ(counts.created[3], 0);

    // Three pooled records serve without creating; the fourth runs the bucket dry again.
    for (int index = 0; index < 3; ++index)
        held.push_back(AcquireConnections(2));
    EXPECT_FALSE(GetConnectionPoolCounts().shortage);
    EXPECT_EQ(GetConnectionPoolCounts().created[2], 6);
    held.push_back(AcquireConnections(2));
    counts = GetConnectionPoolCounts();
    EXPECT_EQ(counts.created[2], 7);
    EXPECT_TRUE(counts.shortage);
    for (PlayableConnections* record : held)
        ReleaseConnections(record);
    EXPECT_EQ(GetConnectionPoolCounts().inUse[2], 0);
}

TEST_F(PlayableGraphTest, HandlesComeFromPreparedNodesThenOnDemand)
{
    std::vector<Playable*> playables;
    for (int index = 0; index < kPlayableNodePreallocatedCount + 1; ++index)
    {
        playables.push_back(Make());
        PlayableRef ref = playables.back()->GetRef();
        EXPECT_EQ(ref.version, index < kPlayableNodePreallocatedCount ? 11 : 10) << index;
        EXPECT_EQ(ref.Resolve(), playables.back());
    }
    PlayableRef again = playables[0]->GetRef();
    EXPECT_EQ(again.node, playables[0]->GetRef().node);
    for (Playable* playable : playables)
        DestroyPlayable(playable);
    RunPlayableDeletionPass();
    EXPECT_FALSE(again.IsValid());
    EXPECT_EQ(again.node->version, 12);
    EXPECT_EQ(again.Resolve(), nullptr);
}

TEST_F(PlayableGraphTest, NodeVersionSkipsZeroOnWrap)
{
    Playable* playable = Make();
    PlayableRef ref = playable->GetRef();
    ref.node->version = -1;
    PlayableNode* node = ref.node;
    DestroyPlayable(playable);
    RunPlayableDeletionPass();
    EXPECT_EQ(node->version, 1);
}

TEST_F(PlayableGraphTest, DeletionPassInvalidatesTheUpstreamTreeAndEmptiesTheConsumer)
{
    Playable* consumer = Make();
    ProbePlayable* root = NewPlayable<ProbePlayable>();
    ProbePlayable* left = NewPlayable<ProbePlayable>();
    ProbePlayable* right = NewPlayable<ProbePlayable>();
    std::vector<Playable*> destroyed;
    for (ProbePlayable* playable : {root, left, right})
        playable->destroyLog = &destroyed;
    ASSERT_TRUE(PlayableConnect(root, consumer, 0, -1));
    PlayableSetInputWeight(consumer, 0, 0.5f);
    ASSERT_TRUE(PlayableConnect(left, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(right, root, 0, -1));
    PlayableRef refs[] = {root->GetRef(), left->GetRef(), right->GetRef()};
    PlayableRef consumerRef = consumer->GetRef();

    DestroyPlayable(root);
    DestroyPlayable(root);
    EXPECT_EQ(consumer->GetInputCount(), 1);
    EXPECT_EQ(consumer->GetInput(0), nullptr);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(consumer, 0), 0.5f);
    for (const PlayableRef& ref : refs)
        EXPECT_TRUE(ref.IsValid());
    EXPECT_TRUE(destroyed.empty());

    EXPECT_EQ(RunPlayableDeletionPass(), 3);
    for (const PlayableRef& ref : refs)
        EXPECT_FALSE(ref.IsValid());
    EXPECT_TRUE(consumerRef.IsValid());
    EXPECT_EQ(destroyed, (std::vector<Playable*>{left, right, root}));
    EXPECT_EQ(RunPlayableDeletionPass(), 0);

    std::vector<VisitRecord> visits;
    PlayableTraversalContext context = MakeContext(true);
    VisitWeightedInputs(context, &visits, consumer, 1.0f, nullptr);
    EXPECT_EQ(visits.size(), 1u);

    DestroyPlayable(consumer);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, DisconnectingDestroysInputsMarkedForIt)
{
    Playable* mixer = Make();
    Playable* kept = Make();
    Playable* dropped = Make();
    dropped->SetDeleteWhenDisconnected(true);
    ASSERT_TRUE(PlayableConnect(kept, mixer, 0, -1));
    ASSERT_TRUE(PlayableConnect(dropped, mixer, 0, -1));
    PlayableRef keptRef = kept->GetRef();
    PlayableRef droppedRef = dropped->GetRef();
    PlayableDisconnectInput(mixer, 0);
    PlayableDisconnectInput(mixer, 1);
    EXPECT_EQ(mixer->GetInputCount(), 2);
    EXPECT_EQ(RunPlayableDeletionPass(), 1);
    EXPECT_TRUE(keptRef.IsValid());
    EXPECT_FALSE(droppedRef.IsValid());
    DestroyPlayable(mixer);
    DestroyPlayable(kept);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, WalkWeighsInputsAndExaminesPlayingZeroWeightOnes)
{
    ProbePlayable* root = NewPlayable<ProbePlayable>();
    ProbePlayable* half = NewPlayable<ProbePlayable>();
    ProbePlayable* silent = NewPlayable<ProbePlayable>(false);
    ProbePlayable* belowSilent = NewPlayable<ProbePlayable>();
    ASSERT_TRUE(PlayableConnect(half, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(silent, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(belowSilent, silent, 0, -1));
    PlayableSetInputWeight(root, 0, 0.5f);
    PlayableSetInputWeight(root, 1, 0.0f);

    struct Case
    {
        bool visitPlaying;
        int32_t silentState;
        bool allOnWorker;
        int silentQuestions;
    };
    const Case cases[] = {
        {true, kPlayStatePlaying, false, 1},
        {true, kPlayStatePaused, true, 0},
        {false, kPlayStatePlaying, true, 0},
    };
    for (const Case& test : cases)
    {
        silent->SetPlayState(test.silentState);
        silent->workerQuestions = 0;
        belowSilent->workerQuestions = 0;
        std::vector<VisitRecord> visits;
        PlayableTraversalContext context = MakeContext(test.visitPlaying);
        VisitWeightedInputs(context, &visits, root, 1.0f, nullptr);
        ASSERT_EQ(visits.size(), 2u) << test.visitPlaying << test.silentState;
        EXPECT_EQ(visits[0].node, root);
        EXPECT_EQ(visits[0].parent, nullptr);
        EXPECT_EQ(visits[1].node, half);
        EXPECT_EQ(visits[1].parent, root);
        EXPECT_EQ(context.allOnWorker, test.allOnWorker);
        EXPECT_EQ(silent->workerQuestions, test.silentQuestions);
        // Once a node answers false nobody further is asked; the weight-1 input below a weight-0
        // node is reached with weight 0 and gets no callback either way.
        EXPECT_EQ(belowSilent->workerQuestions, 0);
    }
    DestroyPlayable(root);
    RunPlayableDeletionPass();
}

uint64_t SignatureOf(Playable* root)
{
    std::vector<VisitRecord> visits;
    PlayableTraversalContext context = MakeContext(true);
    VisitWeightedInputs(context, &visits, root, 1.0f, nullptr);
    return context.signature;
}

uint64_t Rotate(uint64_t value, unsigned bits)
{
    return bits == 0 ? value : (value << bits) | (value >> (64 - bits));
}

TEST_F(PlayableGraphTest, SignatureNamesWhichPlayableSitsInWhichPort)
{
    Playable* root = Make();
    Playable* clip = Make();
    ASSERT_TRUE(PlayableConnect(nullptr, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(clip, root, 0, -1));
    const uint64_t factor = 0x106689D45497FDB5ull;
    const uint64_t mixed = uint64_t(uintptr_t(clip)) * factor;
    EXPECT_EQ(SignatureOf(root), Rotate(mixed, 2));

    PlayableDisconnectInput(root, 1);
    ASSERT_TRUE(PlayableConnect(clip, root, 0, 0));
    EXPECT_EQ(SignatureOf(root), Rotate(mixed, 1));
    EXPECT_NE(SignatureOf(root), Rotate(mixed, 2));
    DestroyPlayable(root);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, TimeAndPlayStateReachEveryInput)
{
    Playable* root = Make();
    Playable* input = Make();
    Playable* deeper = Make();
    ASSERT_TRUE(PlayableConnect(input, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(deeper, input, 0, -1));
    ASSERT_TRUE(PlayableConnect(nullptr, root, 0, -1));
    root->SetPlayState(kPlayStatePaused);
    EXPECT_EQ(input->GetPlayState(), kPlayStatePaused);
    EXPECT_EQ(deeper->GetPlayState(), kPlayStatePaused);
    root->SetDuration(2.5);
    EXPECT_EQ(root->GetDuration(), 2.5);
    EXPECT_EQ(input->GetDuration(), 0.0);
    EXPECT_EQ(root->GetTime(), 0.0);
    EXPECT_TRUE(root->CanRunOnWorkerThread());
    DestroyPlayable(root);
    RunPlayableDeletionPass();
}
TEST_F(PlayableGraphTest, DurationIsStoredAsGivenNegativeIncluded)
{
    Playable* playable = Make();
    for (double duration : {2.5, -1.0, 0.0})
    {
        playable->SetDuration(duration);
        EXPECT_EQ(duration, playable->GetDuration());
    }
    DestroyPlayable(playable);
    RunPlayableDeletionPass();
}

// Each case names the playables the call on the first one reaches, in order, after the set-up.
TEST_F(PlayableGraphTest, ForwardedCallsWalkTheInputsDepthFirstAndSkipEmptyPorts)
{
    std::vector<ForwardedCall> log;
    auto make = [&](const char* name) { return NewPlayable<ForwardRecordingPlayable>(name, &log); };

    ForwardRecordingPlayable* alone = make("alone");
    alone->ForwardToInputs(1, 2, 3);
    ASSERT_EQ(1u, log.size()) << "a playable without inputs calls nothing further";

    // Three ports, the second emptied: the first and the third only, in port order.
    log.clear();
    ForwardRecordingPlayable* mixer = make("mixer");
    ForwardRecordingPlayable* first = make("first");
    ForwardRecordingPlayable* second = make("second");
    ForwardRecordingPlayable* third = make("third");
    for (Playable* input : {static_cast<Playable*>(first), static_cast<Playable*>(second), static_cast<Playable*>(third)})
        ASSERT_TRUE(PlayableConnect(input, mixer, 0, -1));
    PlayableDisconnectInput(mixer, 1);
    const int32_t inputCount = mixer->GetInputCount();
    mixer->ForwardToInputs(7, 8, 9);
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("mixer", log[0].playable);
    EXPECT_EQ("first", log[1].playable);
    EXPECT_EQ("third", log[2].playable);
    EXPECT_EQ(inputCount, mixer->GetInputCount()) << "the walked input list is unchanged";

    // A chain: the whole subtree below, with the same three values.
    log.clear();
    ForwardRecordingPlayable* top = make("top");
    ForwardRecordingPlayable* middle = make("middle");
    ForwardRecordingPlayable* bottom = make("bottom");
    ASSERT_TRUE(PlayableConnect(middle, top, 0, -1));
    ASSERT_TRUE(PlayableConnect(bottom, middle, 0, -1));
    top->ForwardToInputs(4, 5, 6);
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("bottom", log[2].playable);
    for (const ForwardedCall& call : log)
    {
        EXPECT_EQ(4u, call.values[0]) << call.playable;
        EXPECT_EQ(5u, call.values[1]) << call.playable;
        EXPECT_EQ(6u, call.values[2]) << call.playable;
    }
    for (Playable* root : {static_cast<Playable*>(alone), static_cast<Playable*>(mixer), static_cast<Playable*>(second),
                           static_cast<Playable*>(top)})
        DestroyPlayable(root);
    RunPlayableDeletionPass();
}

TEST_F(PlayableGraphTest, APlayableIsOfExactlyTheClassItAnswers)
{
    // Stand-ins for two managed classes: only their identity is compared.
    alignas(16) static char own[16], other[16];
    std::vector<ForwardedCall> log;
    ForwardRecordingPlayable* playable =
        NewPlayable<ForwardRecordingPlayable>("cast", &log, reinterpret_cast<ScriptingClassPtr>(own));
    EXPECT_TRUE(playable->IsOfScriptClass(reinterpret_cast<ScriptingClassPtr>(own)));
    EXPECT_FALSE(playable->IsOfScriptClass(reinterpret_cast<ScriptingClassPtr>(other)));
    EXPECT_FALSE(playable->IsOfScriptClass(nullptr));
    DestroyPlayable(playable);
    RunPlayableDeletionPass();
}
} // namespace
