#pragma once
// What the stored forms of game objects and their components share.

class GameObject;
class PPtrRemapper;

// The reference remapping of a component's "m_GameObject": nothing under a copy in memory; otherwise
// the link is offered under meta flags 0x41 and, when the remapper writes back, becomes the game
// object of the answered id (null for anything else). Component classes run it first in their own
// SerializeRemap.
void RemapComponentGameObjectLink(PPtrRemapper& remapper, GameObject*& link);
