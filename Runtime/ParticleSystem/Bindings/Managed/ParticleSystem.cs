namespace ZanthEngine
{
    // A particle system component. Its modules are handed out as structs that hold only the
    // system: every property of a module reads or writes the live module of that system. The
    // structs, the accessors that hand them out and their properties over the natives are written
    // from the view and property rows of ParticleSystem.bindings, those that take an enum among them
    // (over the same natives, which keep their numbers).
    public sealed partial class ParticleSystem : Component
    {
    }
}
