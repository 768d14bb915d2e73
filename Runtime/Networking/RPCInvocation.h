#pragma once
// What a script's remote procedure call does on both ends: the arguments checked against the
// method's declaration and packed into the call's stream (no type tags: the receiver's declaration
// alone decides how the bits are read), and on arrival the method found on every script of the view's
// game object, its arguments read back and the method invoked (an enumerator it returns runs as a
// coroutine of the script).
//
// Arguments by declared type: bool 1 bit; int 32 bits; float 32 bits; string through the string
// compressor (at most 4095 bytes); NetworkPlayer as an int; NetworkViewID in its compact form;
// Vector3, Quaternion as their floats; one-dimensional arrays of bool, byte, int, float,
// NetworkPlayer, NetworkViewID, Vector3 or Quaternion as an int count and the elements' bytes as
// they lie in memory; one last NetworkMessageInfo costs nothing and is filled on arrival. Arrays of
// strings and every other type are refused.
//
// What arrives is the sender's: a count is checked against the bits that remain before any managed
// array exists. Main thread only.

#include "Platform/RakNetKit/RakNetTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream;
}
class GameObject;
class MonoBehaviour;
class NetworkView;
struct NetworkViewID;

// Checks every script of the game object that declares the method and writes the arguments once.
bool PackRPCArguments(GameObject& gameObject, const char* name, RakNetKit::BitStream& stream,
                      ScriptingArrayPtr arguments, NetworkView& view);
bool CheckAndPackRPCArguments(MonoBehaviour& script, ScriptingMethod method, RakNetKit::BitStream& stream,
                              ScriptingArrayPtr arguments, NetworkView& view, bool write);
// Runs the method on every script of the game object that declares it, each reading the same
// arguments; false at the first failure. `view` may be null (network instantiation).
bool InvokeRPCOnGameObject(GameObject& gameObject, const char* name, RakNetKit::BitStream& stream,
                           const RakNetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                           NetworkView* view);
// 1 found with the RPC attribute, 0 not in this script, -1 an error (logged).
int FindRPCMethod(MonoBehaviour& script, const char* name, ScriptingMethod& method);
bool UnpackAndInvokeRPC(MonoBehaviour& script, ScriptingMethod method, RakNetKit::BitStream& stream,
                        const RakNetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                        NetworkView* view);
bool IsSupportedRPCArrayElement(ScriptingClassPtr elementClass);
// Null when the text cannot be decoded.
ScriptingStringPtr ReadRPCString(RakNetKit::BitStream& stream);
void WriteRPCString(RakNetKit::BitStream& stream, ScriptingStringPtr string);
