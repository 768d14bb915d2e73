#include "Runtime/Director/DirectorPlayback.h"

#include "Runtime/Director/Playable.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct FrameCall
{
    Playable* node;
    int32_t frameId;
    int32_t port;
    void* owner;
};

// Records every prepare and process call it receives.
class RecordingPlayable : public Playable
{
public:
    RecordingPlayable(std::vector<FrameCall>& prepared, std::vector<FrameCall>& processed, bool worker = true)
        : Playable(kPlayableKindGeneric), m_Prepared(prepared), m_Processed(processed), m_Worker(worker)
    {
    }
    bool CanRunOnWorkerThread() const override { return m_Worker; }
    void PrepareFrame(const FrameInfo& info) override { m_Prepared.push_back(FrameCall{this, info.frameId, 0, nullptr}); }
    void ProcessFrame(int32_t port, const FrameInfo& info, void* owner) override
    {
        m_Processed.push_back(FrameCall{this, info.frameId, port, owner});
    }

private:
    std::vector<FrameCall>& m_Prepared;
    std::vector<FrameCall>& m_Processed;
    bool m_Worker;
};

class DirectorPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePlayableGraphData();
        m_Playback = CreateDirectorPlayback();
    }
    void TearDown() override
    {
        FreeDirectorPlayback(m_Playback);
        DestroyPlayableGraphData();
    }

    DirectorPlayer* Owner() { return reinterpret_cast<DirectorPlayer*>(&m_OwnerStandIn); }

    DirectorPlayback* m_Playback = nullptr;
    std::vector<FrameCall> m_Prepared;
    std::vector<FrameCall> m_Processed;
    int m_OwnerStandIn = 0;
};

TEST_F(DirectorPlaybackTest, BindPreparesTheTreeOnceAtFrameZero)
{
    RecordingPlayable* root = NewPlayable<RecordingPlayable>(m_Prepared, m_Processed);
    RecordingPlayable* input = NewPlayable<RecordingPlayable>(m_Prepared, m_Processed, false);
    ASSERT_TRUE(PlayableConnect(input, root, 0, -1));
    m_Playback->frameInfo.frameId = 7;

    m_Playback->Bind(root, Owner(), -1, nullptr);
    ASSERT_EQ(m_Prepared.size(), 2u);
    EXPECT_EQ(m_Prepared[0].node, root);
    EXPECT_EQ(m_Prepared[1].node, input);
    EXPECT_EQ(m_Prepared[0].frameId, 0);
    EXPECT_EQ(m_Playback->frameInfo.allOnWorker, 0);
    ASSERT_EQ(m_Playback->roots.size(), 1u);
    EXPECT_EQ(m_Playback->outputPorts[0], 0);
    EXPECT_EQ(m_Playback->owners[0], Owner());
    EXPECT_EQ(m_Playback->signatures[0], m_Playback->ComputeSignature(root));
    EXPECT_EQ(m_Playback->frameInfo.allOnWorker, 0);

    LogCapture log;
    m_Playback->Bind(nullptr, Owner(), -1, nullptr);
    m_Playback->Bind(root, nullptr, -1, nullptr);
    EXPECT_TRUE(log.Contains("The playable you are trying to bind is null."));
    EXPECT_TRUE(log.Contains("The player you are trying to bind is null."));
    EXPECT_EQ(m_Playback->roots.size(), 1u);
    EXPECT_EQ(m_Playback->signatures.size(), 1u);
    DestroyPlayable(root);
    RunPlayableDeletionPass();
}

TEST_F(DirectorPlaybackTest, AdvanceWidensTheDeltaAndClearsTheFlags)
{
    m_Playback->frameInfo.time = 1.0;
    m_Playback->frameInfo.frameId = 4;
    m_Playback->frameInfo.flags = kFrameInfoTopologyChanged;
    m_Playback->Advance(0.1f, 0.5f);
    EXPECT_EQ(m_Playback->frameInfo.lastTime, 1.0);
    EXPECT_EQ(m_Playback->frameInfo.time, 1.0 + double(0.1f));
    EXPECT_NE(m_Playback->frameInfo.time, 1.1);
    EXPECT_EQ(m_Playback->frameInfo.frameId, 5);
    EXPECT_EQ(m_Playback->frameInfo.flags, 0);
    EXPECT_EQ(m_Playback->frameInfo.timeScale, 0.5f);

    m_Playback->SetTime(3.0);
    EXPECT_EQ(m_Playback->frameInfo.time, 3.0);
    EXPECT_EQ(m_Playback->frameInfo.lastTime, 1.0);
    EXPECT_EQ(m_Playback->frameInfo.frameId, 5);
}

TEST_F(DirectorPlaybackTest, ARegisteredPlaybackKeepsItsStage)
{
    m_Playback->SetUpdateStage(4);
    EXPECT_EQ(m_Playback->updateStage, 4);
    m_Playback->registered = true;
    m_Playback->SetUpdateStage(1);
    EXPECT_EQ(m_Playback->updateStage, 4);
}

TEST_F(DirectorPlaybackTest, ProcessReachesWeightedNodesBeforeTheirInputsWithOwnerAndPort)
{
    RecordingPlayable* root = NewPlayable<RecordingPlayable>(m_Prepared, m_Processed);
    RecordingPlayable* weighted = NewPlayable<RecordingPlayable>(m_Prepared, m_Processed);
    RecordingPlayable* muted = NewPlayable<RecordingPlayable>(m_Prepared, m_Processed);
    RecordingPlayable* deep = NewPlayable<RecordingPlayable>(m_Prepared, m_Processed);
    ASSERT_TRUE(PlayableConnect(weighted, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(muted, root, 0, -1));
    ASSERT_TRUE(PlayableConnect(deep, weighted, 0, -1));
    PlayableSetInputWeight(root, 1, 0.0f);
    m_Playback->Bind(root, Owner(), -1, nullptr);
    EXPECT_EQ(m_Prepared.size(), 3u);
    m_Playback->Advance(0.02f, 1.0f);

    const DirectorProcessEntry entry{m_Playback, Owner(), 0, root};
    DirectorProcessCallback(&entry, 1);
    ASSERT_EQ(m_Processed.size(), 3u);
    const Playable* expected[] = {root, weighted, deep};
    for (size_t index = 0; index < 3; ++index)
    {
        EXPECT_EQ(m_Processed[index].node, expected[index]) << index;
        EXPECT_EQ(m_Processed[index].frameId, 1);
        EXPECT_EQ(m_Processed[index].owner, static_cast<void*>(Owner()));
        EXPECT_EQ(m_Processed[index].port, 0);
    }
    DestroyPlayable(root);
    RunPlayableDeletionPass();
}
} // namespace
