// The contact table over the real 2D solver: which messages reach which components as touches begin,
// last and end (also when the solver's events are scripted over a real contact), the record each
// side receives, sleeping pairs, rebuilt and disabled colliders, callbacks that switch colliders off
// mid-dispatch, and the touching questions.

#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct HeardMessage
{
    Component* receiver;
    std::string name;
    // Collision messages: the record as the receiver saw it; trigger messages: the other collider.
    ContactReport2D report;
    Collider2D* other;
};

std::vector<HeardMessage>& Heard()
{
    static std::vector<HeardMessage> heard;
    return heard;
}

std::function<void()>& OnHeard()
{
    static std::function<void()> action;
    return action;
}

const MessageDescriptor* const kContactMessages[] = {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D,
                                                     &kOnTriggerEnter2D,   &kOnTriggerStay2D,   &kOnTriggerExit2D};

void RecordContactMessage(Object* receiver, int messageID, MessageData* data)
{
    const char* name = "";
    for (const MessageDescriptor* message : kContactMessages)
    {
        if (message->messageIndex == messageID)
            name = message->name;
    }
    HeardMessage heard{static_cast<Component*>(receiver), name, {}, nullptr};
    if (data->type == &g_Collision2DClassRecord)
        heard.report = *data->GetPointer<ContactReport2D>();
    else
        heard.other = data->GetPointer<Collider2D>();
    Heard().push_back(heard);
    if (OnHeard())
    {
        std::function<void()> action = OnHeard();
        OnHeard() = nullptr;
        action();
    }
}

class ContactTracker2DTest : public Physics2DWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        Physics2DWorldTest::SetUpTestSuite();
        MessageTable& table = GetMessageTable();
        for (const MessageDescriptor* message : kContactMessages)
        {
            table.RegisterCallback(g_Rigidbody2DClassRecord, *message, &RecordContactMessage, message->parameterType);
            table.RegisterCallback(g_Collider2DClassRecord, *message, &RecordContactMessage, message->parameterType);
        }
        table.ResolveHandlers();
    }

    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        Heard().clear();
        OnHeard() = nullptr;
    }

    // A wide static ground box and a unit box with a Rigidbody2D at height y over it.
    void MakeGroundAndBox(float y)
    {
        m_Ground = MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider2D");
        GroundCollider()->SetSize(Vector2f(10, 1));
        m_Box = MakeAt("Falling Cube", Vector3f(0, y, 0), "Rigidbody2D", "BoxCollider2D");
    }
    BoxCollider2D* GroundCollider() { return ComponentOf<BoxCollider2D>(*m_Ground, g_BoxCollider2DClassRecord); }
    BoxCollider2D* BoxCollider() { return ComponentOf<BoxCollider2D>(*m_Box, g_BoxCollider2DClassRecord); }
    Rigidbody2D* BoxBody() { return ComponentOf<Rigidbody2D>(*m_Box, g_Rigidbody2DClassRecord); }

    // The names heard by one component, in order.
    static std::string HeardBy(const Component* receiver)
    {
        std::string names;
        for (const HeardMessage& heard : Heard())
        {
            if (heard.receiver == receiver)
                names += (names.empty() ? "" : " ") + heard.name;
        }
        return names;
    }
    static b2Contact* OnlyContact()
    {
        b2Contact* contact = GetPhysics2DWorld()->GetContactList();
        return contact != nullptr && contact->GetNext() == nullptr ? contact : nullptr;
    }

    GameObject* m_Ground = nullptr;
    GameObject* m_Box = nullptr;
};

TEST_F(ContactTracker2DTest, ABoxLandingHearsOneEnterThenStaysUntilItSleepsOnceThroughItsRigidbody)
{
    MakeGroundAndBox(2.0f);
    for (int32_t step = 0; step < 300 && !BoxBody()->IsSleeping(); ++step)
        m_Manager->SimulateStep(0.02f);
    ASSERT_TRUE(BoxBody()->IsSleeping());
    const std::string rigidbodyHeard = HeardBy(BoxBody());
    ASSERT_EQ(0u, rigidbodyHeard.find("OnCollisionEnter2D OnCollisionStay2D")) << rigidbodyHeard;
    EXPECT_EQ(std::string::npos, rigidbodyHeard.find("Exit"));
    EXPECT_EQ(std::string::npos, rigidbodyHeard.find("Enter", std::string("OnCollisionEnter2D").size()));
    // The rigidbody's delivery reaches its game object's collider too, and only once.
    EXPECT_EQ(rigidbodyHeard, HeardBy(BoxCollider()));
    EXPECT_EQ(rigidbodyHeard, HeardBy(GroundCollider()));
    // Asleep on a static ground: nothing more is heard, yet the two still touch.
    const size_t heardBeforeSleep = Heard().size();
    for (int32_t step = 0; step < 20; ++step)
        m_Manager->SimulateStep(0.02f);
    ASSERT_TRUE(BoxBody()->IsSleeping());
    EXPECT_EQ(heardBeforeSleep, Heard().size());
    EXPECT_TRUE(Physics2DIsTouching(BoxCollider(), GroundCollider()));
    EXPECT_TRUE(Physics2DIsTouchingLayers(BoxCollider(), 1u));
    EXPECT_FALSE(Physics2DIsTouchingLayers(BoxCollider(), 2u));
    EXPECT_FALSE(Physics2DIsTouching(BoxCollider(), BoxCollider()));
    EXPECT_FALSE(Physics2DIsTouching(BoxCollider(), nullptr));
}

TEST_F(ContactTracker2DTest, EachSideHearsTheRecordFromItsOwnPerspectiveWithTheNormalFromAToB)
{
    MakeGroundAndBox(1.05f);
    for (int32_t step = 0; step < 10 && Heard().empty(); ++step)
        m_Manager->SimulateStep(0.02f);
    ASSERT_FALSE(Heard().empty());
    for (const HeardMessage& heard : Heard())
    {
        SCOPED_TRACE(heard.receiver->GetGameObject()->GetName());
        ASSERT_EQ("OnCollisionEnter2D", heard.name);
        const ContactReport2D& report = heard.report;
        const bool groundIsA = report.colliderA == GroundCollider();
        EXPECT_EQ(groundIsA ? BoxCollider() : GroundCollider(), report.colliderB);
        EXPECT_EQ(groundIsA ? nullptr : BoxBody(), report.rigidbodyA);
        EXPECT_EQ(2, report.pointCount);
        // From A towards B: up when the ground is A.
        EXPECT_NEAR(groundIsA ? 1.0f : -1.0f, report.normal.y, 1e-5f);
        const bool receiverOnA = heard.receiver->GetGameObject() == report.colliderA->GetGameObject();
        EXPECT_EQ(receiverOnA ? 1 : 0, report.perspective);
    }
}

// Solver events scripted over the one real contact of a box resting on the ground: "b" a further
// fixture contact begins, "e" one ends, "s" puts the box to sleep, "d" dispatches.
struct ScriptedCase
{
    const char* name;
    const char* events;
    const char* heard;
};

TEST_F(ContactTracker2DTest, ScriptedFixtureEventsGiveTheMessagesOfThePairsStates)
{
    const ScriptedCase cases[] = {
        {"two fixture contacts make one touch", "bdededd", "OnCollisionEnter2D OnCollisionStay2D OnCollisionExit2D"},
        {"begin and end inside one step", "edd", "OnCollisionEnter2D OnCollisionExit2D"},
        {"ended then begun again before a dispatch", "ebd", "OnCollisionEnter2D"},
        {"a sleeping pair stops staying", "dsdd", "OnCollisionEnter2D"},
        {"an awake body keeps staying", "ddd", "OnCollisionEnter2D OnCollisionStay2D OnCollisionStay2D"},
        {"an end without a pair changes nothing", "edeed", "OnCollisionEnter2D OnCollisionExit2D"},
    };
    for (const ScriptedCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        MakeGroundAndBox(1.0f);
        // The world's own step, without the dispatch: the solver begins the one contact.
        GetPhysics2DWorld()->Step(0.02f, 8, 3);
        b2Contact* contact = OnlyContact();
        ASSERT_NE(nullptr, contact);
        ASSERT_TRUE(contact->IsTouching());
        ContactTracker2D& tracker = *GetContactTracker2D();
        for (const char* event = test.events; *event != 0; ++event)
        {
            if (*event == 'b')
                tracker.BeginContact(contact);
            else if (*event == 'e')
                tracker.EndContact(contact);
            else if (*event == 's')
                BoxBody()->GetBody()->SetAwake(false);
            else
                tracker.DispatchCallbacks();
        }
        EXPECT_EQ(test.heard, HeardBy(BoxBody()));
        EXPECT_EQ(test.heard, HeardBy(GroundCollider()));
        TearDown();
        SetUp();
    }
}

TEST_F(ContactTracker2DTest, ARebuiltColliderKeepsItsTouchWhenItStillTouchesAndExitsWhenItNoLongerDoes)
{
    MakeGroundAndBox(1.0f);
    m_Manager->SimulateStep(0.02f);
    ASSERT_EQ("OnCollisionEnter2D", HeardBy(BoxBody()));
    // Wider: still touching after the rebuild.
    BoxCollider()->SetSize(Vector2f(1.5f, 1));
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("OnCollisionEnter2D OnCollisionStay2D", HeardBy(BoxBody()));
    EXPECT_TRUE(Physics2DIsTouching(BoxCollider(), GroundCollider()));
    // Far away: the rebuilt shape no longer touches.
    BoxCollider()->SetOffset(Vector2f(0, 20));
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("OnCollisionEnter2D OnCollisionStay2D OnCollisionExit2D", HeardBy(BoxBody()));
    EXPECT_FALSE(Physics2DIsTouching(BoxCollider(), GroundCollider()));
    EXPECT_EQ(0u, GetContactTracker2D()->GetTable().size());
}

TEST_F(ContactTracker2DTest, DisablingOrDestroyingATouchingColliderEndsItsTouchSilently)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "disabled");
        MakeGroundAndBox(1.0f);
        m_Manager->SimulateStep(0.02f);
        ASSERT_EQ("OnCollisionEnter2D", HeardBy(GroundCollider()));
        if (destroy)
            DestroyObjectWithRules(BoxCollider(), true);
        else
            BoxCollider()->SetEnabled(false);
        m_Manager->SimulateStep(0.02f);
        m_Manager->SimulateStep(0.02f);
        EXPECT_EQ("OnCollisionEnter2D", HeardBy(GroundCollider()));
        EXPECT_EQ(0u, GetContactTracker2D()->GetTable().size());
        TearDown();
        SetUp();
    }
}

TEST_F(ContactTracker2DTest, AContactKeptDisabledStillStaysButIsNotTouching)
{
    MakeGroundAndBox(1.0f);
    m_Manager->SimulateStep(0.02f);
    ASSERT_TRUE(Physics2DIsTouching(GroundCollider(), BoxCollider()));
    b2Contact* contact = OnlyContact();
    ASSERT_NE(nullptr, contact);
    contact->m_flags |= b2Contact::e_keptDisabledFlag;
    m_Manager->SimulateStep(0.02f);
    EXPECT_FALSE(Physics2DIsTouching(GroundCollider(), BoxCollider()));
    EXPECT_FALSE(Physics2DIsTouchingLayers(GroundCollider(), ~0u));
    EXPECT_EQ("OnCollisionEnter2D OnCollisionStay2D", HeardBy(GroundCollider()));
}

TEST_F(ContactTracker2DTest, TriggerPairsHearTriggerMessagesNamingTheOtherCollider)
{
    MakeGroundAndBox(1.0f);
    BoxCollider()->SetIsTrigger(true);
    m_Manager->SimulateStep(0.02f);
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("OnTriggerEnter2D OnTriggerStay2D", HeardBy(BoxBody()));
    EXPECT_EQ("OnTriggerEnter2D OnTriggerStay2D", HeardBy(GroundCollider()));
    for (const HeardMessage& heard : Heard())
        EXPECT_EQ(heard.receiver == GroundCollider() ? static_cast<Collider2D*>(BoxCollider()) : GroundCollider(), heard.other);
}

// A callback that switches off both boxes' colliders while the first of two Enter reports is
// delivered: the second report is dropped before its turn and nobody hears it, and with
// "m_ChangeStopsCallbacks" the first report stops at once too.
TEST_F(ContactTracker2DTest, ReportsDroppedByACallbackBeforeTheirTurnReachNobody)
{
    for (const bool changeStops : {false, true})
    {
        SCOPED_TRACE(changeStops ? "change stops callbacks" : "change does not stop callbacks");
        m_Settings->SetChangeStopsCallbacks(changeStops);
        GameObject* ground = MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider2D");
        ComponentOf<BoxCollider2D>(*ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(10, 1));
        GameObject* left = MakeAt("Left", Vector3f(-2, 1, 0), "Rigidbody2D", "BoxCollider2D");
        GameObject* right = MakeAt("Right", Vector3f(2, 1, 0), "Rigidbody2D", "BoxCollider2D");
        OnHeard() = [left, right]() {
            for (GameObject* box : {left, right})
                ComponentOf<BoxCollider2D>(*box, g_BoxCollider2DClassRecord)->SetEnabled(false);
        };
        m_Manager->SimulateStep(0.02f);
        std::vector<GameObject*> reached;
        for (const HeardMessage& heard : Heard())
        {
            EXPECT_EQ("OnCollisionEnter2D", heard.name);
            if (std::find(reached.begin(), reached.end(), heard.receiver->GetGameObject()) == reached.end())
                reached.push_back(heard.receiver->GetGameObject());
        }
        // One report's game objects: the ground and one box, or (stopped) only the first target's.
        EXPECT_EQ(changeStops ? 1u : 2u, reached.size());
        TearDown();
        SetUp();
    }
}
} // namespace
