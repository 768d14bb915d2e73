namespace ZanthEngine
{
    // The fixed human body every humanoid avatar maps onto: 54 bones and 92 muscles, their names,
    // parents, required bones and default muscle ranges. All of it is answered by the engine.
    public sealed partial class HumanTrait
    {
    }
}
