// The world dump against text written out from its format lines, in child processes since it
// prints to standard output.

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2JointTestSupport.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace b2testing;

namespace
{
const char* const kDumpChildVariable = "ZANTH_PHYSICS2D_DUMP_CHILD";

b2Fixture* AddDumpFixture(b2Body* body, const b2Shape& shape, float density = 1.0f)
{
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    return body->CreateFixture(&def, true);
}

// Every body type, every shape kind and one joint of each type. Bodies and joints go to the
// front of their lists, so the list runs opposite to the order of creation here: the gear, made
// last, heads the joint list before the two joints it couples.
std::unique_ptr<b2World> MakeDumpWorld()
{
    std::unique_ptr<b2World> world = MakeWorld();

    b2BodyDef cDef;
    cDef.type = b2_dynamicBody;
    cDef.position.Set(0.0f, 8.0f);
    cDef.bullet = true;
    cDef.fixedRotation = true;
    cDef.allowSleep = false;
    cDef.linearDamping = 0.5f;
    cDef.angularDamping = 0.25f;
    cDef.gravityScale = 2.0f;
    b2Body* c = world->CreateBody(&cDef);
    b2CircleShape ball;
    ball.m_radius = 1.0f;
    AddDumpFixture(c, ball);

    b2BodyDef bDef;
    bDef.type = b2_dynamicBody;
    bDef.position.Set(3.0f, 2.0f);
    b2Body* b = world->CreateBody(&bDef);
    b2PolygonShape triangle;
    const b2Vec2 corners[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f)};
    triangle.Set(corners, 3);
    AddDumpFixture(b, triangle);
    b2CapsuleShape capsule;
    capsule.Set(0.25f, b2Vec2(0.0f, -0.5f), b2Vec2(0.0f, 0.5f));
    b2FixtureDef capsuleDef;
    capsuleDef.shape = &capsule;
    capsuleDef.density = 1.0f;
    capsuleDef.filter.categoryBits = 4;
    capsuleDef.filter.maskBits = 3;
    capsuleDef.filter.groupIndex = 2;
    b->CreateFixture(&capsuleDef, true);

    b2BodyDef aDef;
    aDef.type = b2_dynamicBody;
    aDef.position.Set(-3.0f, 2.0f);
    b2Body* a = world->CreateBody(&aDef);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    AddDumpFixture(a, box);

    b2BodyDef kDef;
    kDef.type = b2_kinematicBody;
    kDef.position.Set(0.0f, 5.0f);
    kDef.angle = 0.5f;
    kDef.linearVelocity.Set(1.0f, 0.0f);
    kDef.angularVelocity = 0.25f;
    b2Body* k = world->CreateBody(&kDef);
    b2CircleShape sensorCircle;
    sensorCircle.m_radius = 0.5f;
    sensorCircle.m_p.Set(0.25f, 0.0f);
    b2FixtureDef sensorDef;
    sensorDef.shape = &sensorCircle;
    sensorDef.density = 1.0f;
    sensorDef.isSensor = true;
    k->CreateFixture(&sensorDef, true);

    b2BodyDef gDef;
    gDef.awake = false;
    b2Body* g = world->CreateBody(&gDef);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-10.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    edge.m_vertex0.Set(-11.0f, 0.0f);
    edge.m_hasVertex0 = 1;
    AddDumpFixture(g, edge, 0.0f);
    const b2Vec2 chainVertices[] = {b2Vec2(-5.0f, 1.0f), b2Vec2(0.0f, 1.0f), b2Vec2(5.0f, 2.0f)};
    b2ChainShape chain;
    chain.CreateChain(chainVertices, 3);
    chain.SetNextVertex(b2Vec2(6.0f, 3.0f));
    b2FixtureDef chainDef;
    chainDef.shape = &chain;
    chainDef.friction = 0.5f;
    chainDef.restitution = 0.25f;
    chainDef.filter.categoryBits = 2;
    chainDef.filter.groupIndex = -1;
    g->CreateFixture(&chainDef, false);

    b2RevoluteJointDef revolute;
    revolute.bodyA = g;
    revolute.bodyB = a;
    revolute.localAnchorA.Set(-3.0f, 2.0f);
    revolute.enableLimit = true;
    revolute.lowerAngle = -0.5f;
    revolute.upperAngle = 0.25f;
    revolute.enableMotor = true;
    revolute.motorSpeed = 1.0f;
    revolute.maxMotorTorque = 10.0f;
    b2Joint* hinge = world->CreateJoint(&revolute);

    b2PrismaticJointDef prismatic;
    prismatic.bodyA = g;
    prismatic.bodyB = b;
    prismatic.localAnchorA.Set(3.0f, 2.0f);
    prismatic.localAxisA.Set(0.0f, 2.0f);
    prismatic.enableLimit = true;
    prismatic.lowerTranslation = -1.0f;
    prismatic.upperTranslation = 1.5f;
    b2Joint* slider = world->CreateJoint(&prismatic);

    b2DistanceJointDef distance;
    distance.bodyA = a;
    distance.bodyB = b;
    distance.localAnchorA.Set(0.5f, 0.0f);
    distance.localAnchorB.Set(-0.5f, 0.0f);
    distance.length = 5.0f;
    distance.frequencyHz = 2.0f;
    distance.dampingRatio = 0.125f;
    world->CreateJoint(&distance);

    b2PulleyJointDef pulley;
    pulley.bodyA = a;
    pulley.bodyB = c;
    pulley.groundAnchorA.Set(-3.0f, 6.0f);
    pulley.groundAnchorB.Set(0.0f, 12.0f);
    pulley.localAnchorA.Set(0.0f, 0.5f);
    pulley.localAnchorB.Set(0.0f, -1.0f);
    pulley.lengthA = 3.5f;
    pulley.lengthB = 3.0f;
    pulley.ratio = 1.0f;
    world->CreateJoint(&pulley);

    b2MouseJointDef mouse;
    mouse.bodyA = g;
    mouse.bodyB = c;
    mouse.target.Set(0.0f, 9.0f);
    mouse.maxForce = 100.0f;
    world->CreateJoint(&mouse);

    b2WheelJointDef wheel;
    wheel.bodyA = k;
    wheel.bodyB = c;
    wheel.localAnchorA.Set(0.0f, 1.0f);
    wheel.localAxisA.Set(0.0f, 1.0f);
    wheel.enableMotor = true;
    wheel.motorSpeed = -2.0f;
    wheel.maxMotorTorque = 4.0f;
    wheel.frequencyHz = 3.0f;
    wheel.dampingRatio = 0.5f;
    world->CreateJoint(&wheel);

    b2WeldJointDef weld;
    weld.bodyA = a;
    weld.bodyB = c;
    weld.localAnchorA.Set(0.0f, 3.0f);
    weld.localAnchorB.Set(-3.0f, -3.0f);
    weld.referenceAngle = 0.125f;
    world->CreateJoint(&weld);

    b2FrictionJointDef friction;
    friction.bodyA = b;
    friction.bodyB = c;
    friction.collideConnected = true;
    friction.maxForce = 2.0f;
    friction.maxTorque = 0.5f;
    world->CreateJoint(&friction);

    b2RopeJointDef rope;
    rope.bodyA = g;
    rope.bodyB = b;
    rope.localAnchorA.Set(3.0f, 5.0f);
    rope.localAnchorB.Set(0.0f, 0.5f);
    rope.maxLength = 3.0f;
    world->CreateJoint(&rope);

    b2MotorJointDef motor;
    motor.bodyA = a;
    motor.bodyB = b;
    motor.linearOffset.Set(6.0f, 0.0f);
    motor.maxForce = 50.0f;
    motor.maxTorque = 25.0f;
    motor.correctionFactor = 0.3f;
    world->CreateJoint(&motor);

    b2GearJointDef gear;
    gear.joint1 = hinge;
    gear.joint2 = slider;
    gear.ratio = 2.0f;
    world->CreateJoint(&gear);
    return world;
}

// Every number below is the single-precision value widened to double, in "%.15le" and an f.
const char* const kDumpWorldText =
    "b2Vec2 g(0.000000000000000e+00f, -9.810000419616699e+00f);\n"
    "m_world->SetGravity(g);\n"
    "b2Body** bodies = (b2Body**)b2Alloc(5 * sizeof(b2Body*));\n"
    "b2Joint** joints = (b2Joint**)b2Alloc(11 * sizeof(b2Joint*));\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(0);\n"
    "  bd.position.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angle = 0.000000000000000e+00f;\n"
    "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 0.000000000000000e+00f;\n"
    "  bd.linearDamping = 0.000000000000000e+00f;\n"
    "  bd.angularDamping = 0.000000000000000e+00f;\n"
    "  bd.allowSleep = bool(4);\n"
    "  bd.awake = bool(0);\n"
    "  bd.fixedRotation = bool(0);\n"
    "  bd.bullet = bool(0);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 1.000000000000000e+00f;\n"
    "  bodies[0] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 5.000000000000000e-01f;\n"
    "    fd.restitution = 2.500000000000000e-01f;\n"
    "    fd.density = 0.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(2);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(-1);\n"
    "    b2ChainShape shape;\n"
    "    b2Vec2 vs[3];\n"
    "    vs[0].Set(-5.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "    vs[1].Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "    vs[2].Set(5.000000000000000e+00f, 2.000000000000000e+00f);\n"
    "    shape.CreateChain(vs, 3);\n"
    "    shape.m_prevVertex.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    shape.m_nextVertex.Set(6.000000000000000e+00f, 3.000000000000000e+00f);\n"
    "    shape.m_hasPrevVertex = bool(0);\n"
    "    shape.m_hasNextVertex = bool(1);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[0]->CreateFixture(&fd);\n"
    "  }\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 0.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2EdgeShape shape;\n"
    "    shape.m_radius = 9.999999776482582e-03f;\n"
    "    shape.m_vertex0.Set(-1.100000000000000e+01f, 0.000000000000000e+00f);\n"
    "    shape.m_vertex1.Set(-1.000000000000000e+01f, 0.000000000000000e+00f);\n"
    "    shape.m_vertex2.Set(1.000000000000000e+01f, 0.000000000000000e+00f);\n"
    "    shape.m_vertex3.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    shape.m_hasVertex0 = bool(1);\n"
    "    shape.m_hasVertex3 = bool(0);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[0]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(1);\n"
    "  bd.position.Set(0.000000000000000e+00f, 5.000000000000000e+00f);\n"
    "  bd.angle = 5.000000000000000e-01f;\n"
    "  bd.linearVelocity.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 2.500000000000000e-01f;\n"
    "  bd.linearDamping = 0.000000000000000e+00f;\n"
    "  bd.angularDamping = 0.000000000000000e+00f;\n"
    "  bd.allowSleep = bool(4);\n"
    "  bd.awake = bool(2);\n"
    "  bd.fixedRotation = bool(0);\n"
    "  bd.bullet = bool(0);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 1.000000000000000e+00f;\n"
    "  bodies[1] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 1.000000000000000e+00f;\n"
    "    fd.isSensor = bool(1);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2CircleShape shape;\n"
    "    shape.m_radius = 5.000000000000000e-01f;\n"
    "    shape.m_p.Set(2.500000000000000e-01f, 0.000000000000000e+00f);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[1]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(2);\n"
    "  bd.position.Set(-3.000000000000000e+00f, 2.000000000000000e+00f);\n"
    "  bd.angle = 0.000000000000000e+00f;\n"
    "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 0.000000000000000e+00f;\n"
    "  bd.linearDamping = 0.000000000000000e+00f;\n"
    "  bd.angularDamping = 0.000000000000000e+00f;\n"
    "  bd.allowSleep = bool(4);\n"
    "  bd.awake = bool(2);\n"
    "  bd.fixedRotation = bool(0);\n"
    "  bd.bullet = bool(0);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 1.000000000000000e+00f;\n"
    "  bodies[2] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 1.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2PolygonShape shape;\n"
    "    b2Vec2 vs[8];\n"
    "    vs[0].Set(-5.000000000000000e-01f, -5.000000000000000e-01f);\n"
    "    vs[1].Set(5.000000000000000e-01f, -5.000000000000000e-01f);\n"
    "    vs[2].Set(5.000000000000000e-01f, 5.000000000000000e-01f);\n"
    "    vs[3].Set(-5.000000000000000e-01f, 5.000000000000000e-01f);\n"
    "    shape.Set(vs, 4);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[2]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(2);\n"
    "  bd.position.Set(3.000000000000000e+00f, 2.000000000000000e+00f);\n"
    "  bd.angle = 0.000000000000000e+00f;\n"
    "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 0.000000000000000e+00f;\n"
    "  bd.linearDamping = 0.000000000000000e+00f;\n"
    "  bd.angularDamping = 0.000000000000000e+00f;\n"
    "  bd.allowSleep = bool(4);\n"
    "  bd.awake = bool(2);\n"
    "  bd.fixedRotation = bool(0);\n"
    "  bd.bullet = bool(0);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 1.000000000000000e+00f;\n"
    "  bodies[3] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 1.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(4);\n"
    "    fd.filter.maskBits = uint16(3);\n"
    "    fd.filter.groupIndex = int16(2);\n"
    "  }\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 1.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2PolygonShape shape;\n"
    "    b2Vec2 vs[8];\n"
    "    vs[0].Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    vs[1].Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "    vs[2].Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    shape.Set(vs, 3);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[3]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(2);\n"
    "  bd.position.Set(0.000000000000000e+00f, 8.000000000000000e+00f);\n"
    "  bd.angle = 0.000000000000000e+00f;\n"
    "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 0.000000000000000e+00f;\n"
    "  bd.linearDamping = 5.000000000000000e-01f;\n"
    "  bd.angularDamping = 2.500000000000000e-01f;\n"
    "  bd.allowSleep = bool(0);\n"
    "  bd.awake = bool(2);\n"
    "  bd.fixedRotation = bool(16);\n"
    "  bd.bullet = bool(8);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 2.000000000000000e+00f;\n"
    "  bodies[4] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 1.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2CircleShape shape;\n"
    "    shape.m_radius = 1.000000000000000e+00f;\n"
    "    shape.m_p.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[4]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "{\n"
    "  b2MotorJointDef jd;\n"
    "  jd.bodyA = bodies[2];\n"
    "  jd.bodyB = bodies[3];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.linearOffset.Set(6.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  jd.angularOffset = 0.000000000000000e+00f;\n"
    "  jd.maxForce = 5.000000000000000e+01f;\n"
    "  jd.maxTorque = 2.500000000000000e+01f;\n"
    "  jd.correctionFactor = 3.000000119209290e-01f;\n"
    "  joints[1] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2RopeJointDef jd;\n"
    "  jd.bodyA = bodies[0];\n"
    "  jd.bodyB = bodies[3];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.localAnchorA.Set(3.000000000000000e+00f, 5.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(0.000000000000000e+00f, 5.000000000000000e-01f);\n"
    "  jd.maxLength = 3.000000000000000e+00f;\n"
    "  joints[2] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2FrictionJointDef jd;\n"
    "  jd.bodyA = bodies[3];\n"
    "  jd.bodyB = bodies[4];\n"
    "  jd.collideConnected = bool(1);\n"
    "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  jd.maxForce = 2.000000000000000e+00f;\n"
    "  jd.maxTorque = 5.000000000000000e-01f;\n"
    "  joints[3] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2WeldJointDef jd;\n"
    "  jd.bodyA = bodies[2];\n"
    "  jd.bodyB = bodies[4];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.localAnchorA.Set(0.000000000000000e+00f, 3.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(-3.000000000000000e+00f, -3.000000000000000e+00f);\n"
    "  jd.referenceAngle = 1.250000000000000e-01f;\n"
    "  jd.frequencyHz = 0.000000000000000e+00f;\n"
    "  jd.dampingRatio = 0.000000000000000e+00f;\n"
    "  joints[4] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2WheelJointDef jd;\n"
    "  jd.bodyA = bodies[1];\n"
    "  jd.bodyB = bodies[4];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.localAnchorA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "  jd.enableMotor = bool(1);\n"
    "  jd.motorSpeed = -2.000000000000000e+00f;\n"
    "  jd.maxMotorTorque = 4.000000000000000e+00f;\n"
    "  jd.frequencyHz = 3.000000000000000e+00f;\n"
    "  jd.dampingRatio = 5.000000000000000e-01f;\n"
    "  joints[5] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "Mouse joint dumping is not supported.\n"
    "}\n"
    "{\n"
    "  b2PulleyJointDef jd;\n"
    "  jd.bodyA = bodies[2];\n"
    "  jd.bodyB = bodies[4];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.groundAnchorA.Set(-3.000000000000000e+00f, 6.000000000000000e+00f);\n"
    "  jd.groundAnchorB.Set(0.000000000000000e+00f, 1.200000000000000e+01f);\n"
    "  jd.localAnchorA.Set(0.000000000000000e+00f, 5.000000000000000e-01f);\n"
    "  jd.localAnchorB.Set(0.000000000000000e+00f, -1.000000000000000e+00f);\n"
    "  jd.lengthA = 3.500000000000000e+00f;\n"
    "  jd.lengthB = 3.000000000000000e+00f;\n"
    "  jd.ratio = 1.000000000000000e+00f;\n"
    "  joints[7] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2DistanceJointDef jd;\n"
    "  jd.bodyA = bodies[2];\n"
    "  jd.bodyB = bodies[3];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.localAnchorA.Set(5.000000000000000e-01f, 0.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(-5.000000000000000e-01f, 0.000000000000000e+00f);\n"
    "  jd.length = 5.000000000000000e+00f;\n"
    "  jd.frequencyHz = 2.000000000000000e+00f;\n"
    "  jd.dampingRatio = 1.250000000000000e-01f;\n"
    "  joints[8] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2PrismaticJointDef jd;\n"
    "  jd.bodyA = bodies[0];\n"
    "  jd.bodyB = bodies[3];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.localAnchorA.Set(3.000000000000000e+00f, 2.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "  jd.referenceAngle = 0.000000000000000e+00f;\n"
    "  jd.enableLimit = bool(1);\n"
    "  jd.lowerTranslation = -1.000000000000000e+00f;\n"
    "  jd.upperTranslation = 1.500000000000000e+00f;\n"
    "  jd.enableMotor = bool(0);\n"
    "  jd.motorSpeed = 0.000000000000000e+00f;\n"
    "  jd.maxMotorForce = 0.000000000000000e+00f;\n"
    "  joints[9] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2RevoluteJointDef jd;\n"
    "  jd.bodyA = bodies[0];\n"
    "  jd.bodyB = bodies[2];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.localAnchorA.Set(-3.000000000000000e+00f, 2.000000000000000e+00f);\n"
    "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  jd.referenceAngle = 0.000000000000000e+00f;\n"
    "  jd.enableLimit = bool(1);\n"
    "  jd.lowerAngle = -5.000000000000000e-01f;\n"
    "  jd.upperAngle = 2.500000000000000e-01f;\n"
    "  jd.enableMotor = bool(1);\n"
    "  jd.motorSpeed = 1.000000000000000e+00f;\n"
    "  jd.maxMotorTorque = 1.000000000000000e+01f;\n"
    "  joints[10] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "{\n"
    "  b2GearJointDef jd;\n"
    "  jd.bodyA = bodies[2];\n"
    "  jd.bodyB = bodies[3];\n"
    "  jd.collideConnected = bool(0);\n"
    "  jd.joint1 = joints[10];\n"
    "  jd.joint2 = joints[9];\n"
    "  jd.ratio = 2.000000000000000e+00f;\n"
    "  joints[0] = m_world->CreateJoint(&jd);\n"
    "}\n"
    "b2Free(joints);\n"
    "b2Free(bodies);\n"
    "joints = NULL;\n"
    "bodies = NULL;\n";

// The determinism scenario after 300 steps, dumped.
std::string DumpDeterminismWorld()
{
    std::unique_ptr<b2World> world = MakeDeterminismWorld();
    StepScenario(world.get(), 300);
    return DumpedText([&] { world->Dump(); });
}
} // namespace

TEST(WorldDump, AWorldOfEveryBodyShapeAndJointPrintsItsSource)
{
    std::unique_ptr<b2World> world = MakeDumpWorld();
    std::string text = DumpedText([&] { world->Dump(); });
    EXPECT_EQ(kDumpWorldText, text);
}

TEST(WorldDump, AnEmptyWorldPrintsTheFrameOnly)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2(0.5f, -2.0f));
    EXPECT_EQ("b2Vec2 g(5.000000000000000e-01f, -2.000000000000000e+00f);\n"
              "m_world->SetGravity(g);\n"
              "b2Body** bodies = (b2Body**)b2Alloc(0 * sizeof(b2Body*));\n"
              "b2Joint** joints = (b2Joint**)b2Alloc(0 * sizeof(b2Joint*));\n"
              "b2Free(joints);\n"
              "b2Free(bodies);\n"
              "joints = NULL;\n"
              "bodies = NULL;\n",
              DumpedText([&] { world->Dump(); }));
}

TEST(WorldDump, NothingIsPrintedDuringAStep)
{
    std::unique_ptr<b2World> world = MakeWorld();
    AddGroundBox(world.get(), 10.0f);
    AddBox(world.get(), b2Vec2(0.0f, 0.45f), 0.5f, 0.5f);
    RecordingContactListener listener;
    listener.onBegin = [&](b2Contact*) { world->Dump(); };
    world->SetContactListener(&listener);
    std::string text = DumpedText([&] {
        StepScenario(world.get());
        printf("%d", listener.Count(ContactEvent::kBegin));
    });
    EXPECT_EQ("1", text);
}

TEST(WorldDump, TheDeterminismScenarioDumpsAlikeInTwoProcesses)
{
    if (getenv(kDumpChildVariable) != nullptr)
    {
        std::unique_ptr<b2World> world = MakeDeterminismWorld();
        StepScenario(world.get(), 300);
        world->Dump();
        fflush(stdout);
        return;
    }

    std::string forked = DumpDeterminismWorld();
    ASSERT_NE(std::string::npos, forked.find("b2Body** bodies = (b2Body**)b2Alloc(58 * sizeof(b2Body*));\n"));
    ASSERT_NE(std::string::npos, forked.find("  b2RevoluteJointDef jd;\n"));

    // A fresh run of the test program: another heap, other addresses.
    ChildProcessResult fresh = RunInChildProcess([] {
        setenv(kDumpChildVariable, "1", 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=WorldDump.TheDeterminismScenario*",
              "--gtest_brief=1", static_cast<char*>(nullptr));
        printf("FAIL: the test program could not be started again\n");
    });
    ASSERT_TRUE(fresh.exited);
    ASSERT_EQ(0, fresh.exitStatus) << fresh.standardError;
    // The dump comes first; gtest's brief summary follows it.
    ASSERT_GE(fresh.standardOutput.size(), forked.size());
    EXPECT_EQ(forked, fresh.standardOutput.substr(0, forked.size()));
}
