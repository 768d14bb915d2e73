// The world dump: the whole world as source text that recreates it, printed through b2Log. The
// world, body and fixture lines are here; each joint type prints its own block. Every float is
// widened to double and printed with "%.15lef"; tools that replay dumps read these texts exactly.

#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

namespace
{
void DumpJointBlock(b2Joint* joint)
{
    b2Log("{\n");
    joint->Dump();
    b2Log("}\n");
}

void DumpVertexLines(const b2Vec2* vertices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        b2Log("    vs[%d].Set(%.15lef, %.15lef);\n", i, vertices[i].x, vertices[i].y);
}
} // namespace

void b2World::Dump()
{
    if (IsLocked())
        return;

    b2Log("b2Vec2 g(%.15lef, %.15lef);\n", m_gravity.x, m_gravity.y);
    b2Log("m_world->SetGravity(g);\n");

    b2Log("b2Body** bodies = (b2Body**)b2Alloc(%d * sizeof(b2Body*));\n", m_bodyCount);
    b2Log("b2Joint** joints = (b2Joint**)b2Alloc(%d * sizeof(b2Joint*));\n", m_jointCount);

    int32_t bodyIndex = 0;
    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
    {
        b->m_islandIndex = bodyIndex++;
        b->Dump();
    }

    int32_t jointIndex = 0;
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        j->m_index = jointIndex++;

    // A gear joint refers to the joints it couples, so they must exist before it.
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
    {
        if (j->m_type != e_gearJoint)
            DumpJointBlock(j);
    }
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
    {
        if (j->m_type == e_gearJoint)
            DumpJointBlock(j);
    }

    b2Log("b2Free(joints);\n");
    b2Log("b2Free(bodies);\n");
    b2Log("joints = NULL;\n");
    b2Log("bodies = NULL;\n");
}

void b2Body::Dump()
{
    int32_t bodyIndex = m_islandIndex;

    b2Log("{\n");
    b2Log("  b2BodyDef bd;\n");
    b2Log("  bd.type = b2BodyType(%d);\n", static_cast<int32_t>(m_type));
    b2Log("  bd.position.Set(%.15lef, %.15lef);\n", m_xf.p.x, m_xf.p.y);
    b2Log("  bd.angle = %.15lef;\n", m_sweep.a);
    b2Log("  bd.linearVelocity.Set(%.15lef, %.15lef);\n", m_linearVelocity.x, m_linearVelocity.y);
    b2Log("  bd.angularVelocity = %.15lef;\n", m_angularVelocity);
    b2Log("  bd.linearDamping = %.15lef;\n", m_linearDamping);
    b2Log("  bd.angularDamping = %.15lef;\n", m_angularDamping);
    // The flag lines print the masked flag values, not 0 and 1.
    b2Log("  bd.allowSleep = bool(%d);\n", m_flags & e_autoSleepFlag);
    b2Log("  bd.awake = bool(%d);\n", m_flags & e_awakeFlag);
    b2Log("  bd.fixedRotation = bool(%d);\n", m_flags & e_fixedRotationFlag);
    b2Log("  bd.bullet = bool(%d);\n", m_flags & e_bulletFlag);
    b2Log("  bd.active = bool(%d);\n", m_flags & e_activeFlag);
    b2Log("  bd.gravityScale = %.15lef;\n", m_gravityScale);
    b2Log("  bodies[%d] = m_world->CreateBody(&bd);\n", m_islandIndex);
    b2Log("\n");
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        b2Log("  {\n");
        f->Dump(bodyIndex);
        b2Log("  }\n");
    }
    b2Log("}\n");
}

void b2Fixture::Dump(int32_t bodyIndex) const
{
    b2Log("    b2FixtureDef fd;\n");
    b2Log("    fd.friction = %.15lef;\n", m_friction);
    b2Log("    fd.restitution = %.15lef;\n", m_restitution);
    b2Log("    fd.density = %.15lef;\n", m_density);
    b2Log("    fd.isSensor = bool(%d);\n", m_isSensor ? 1 : 0);
    b2Log("    fd.filter.categoryBits = uint16(%d);\n", static_cast<int32_t>(m_filter.categoryBits));
    b2Log("    fd.filter.maskBits = uint16(%d);\n", static_cast<int32_t>(m_filter.maskBits));
    b2Log("    fd.filter.groupIndex = int16(%d);\n", static_cast<int32_t>(m_filter.groupIndex));

    switch (m_shape->m_type)
    {
    case b2Shape::e_circle: {
        const b2CircleShape* s = static_cast<const b2CircleShape*>(m_shape);
        b2Log("    b2CircleShape shape;\n");
        b2Log("    shape.m_radius = %.15lef;\n", s->m_radius);
        b2Log("    shape.m_p.Set(%.15lef, %.15lef);\n", s->m_p.x, s->m_p.y);
        break;
    }
    case b2Shape::e_edge: {
        const b2EdgeShape* s = static_cast<const b2EdgeShape*>(m_shape);
        b2Log("    b2EdgeShape shape;\n");
        b2Log("    shape.m_radius = %.15lef;\n", s->m_radius);
        b2Log("    shape.m_vertex0.Set(%.15lef, %.15lef);\n", s->m_vertex0.x, s->m_vertex0.y);
        b2Log("    shape.m_vertex1.Set(%.15lef, %.15lef);\n", s->m_vertex1.x, s->m_vertex1.y);
        b2Log("    shape.m_vertex2.Set(%.15lef, %.15lef);\n", s->m_vertex2.x, s->m_vertex2.y);
        b2Log("    shape.m_vertex3.Set(%.15lef, %.15lef);\n", s->m_vertex3.x, s->m_vertex3.y);
        b2Log("    shape.m_hasVertex0 = bool(%d);\n", s->m_hasVertex0 ? 1 : 0);
        b2Log("    shape.m_hasVertex3 = bool(%d);\n", s->m_hasVertex3 ? 1 : 0);
        break;
    }
    case b2Shape::e_polygon: {
        const b2PolygonShape* s = static_cast<const b2PolygonShape*>(m_shape);
        b2Log("    b2PolygonShape shape;\n");
        // The array is declared at the vertex limit whatever the count.
        b2Log("    b2Vec2 vs[%d];\n", b2_maxPolygonVertices);
        DumpVertexLines(s->m_vertices, s->m_count);
        b2Log("    shape.Set(vs, %d);\n", s->m_count);
        break;
    }
    case b2Shape::e_chain: {
        const b2ChainShape* s = static_cast<const b2ChainShape*>(m_shape);
        b2Log("    b2ChainShape shape;\n");
        b2Log("    b2Vec2 vs[%d];\n", s->m_count);
        DumpVertexLines(s->m_vertices, s->m_count);
        b2Log("    shape.CreateChain(vs, %d);\n", s->m_count);
        b2Log("    shape.m_prevVertex.Set(%.15lef, %.15lef);\n", s->m_prevVertex.x, s->m_prevVertex.y);
        b2Log("    shape.m_nextVertex.Set(%.15lef, %.15lef);\n", s->m_nextVertex.x, s->m_nextVertex.y);
        b2Log("    shape.m_hasPrevVertex = bool(%d);\n", s->m_hasPrevVertex ? 1 : 0);
        b2Log("    shape.m_hasNextVertex = bool(%d);\n", s->m_hasNextVertex ? 1 : 0);
        break;
    }
    default:
        // The capsule has no form in the dump: its fixture ends after the filter lines.
        return;
    }

    b2Log("\n");
    b2Log("    fd.shape = &shape;\n");
    b2Log("\n");
    b2Log("    bodies[%d]->CreateFixture(&fd);\n", bodyIndex);
}
