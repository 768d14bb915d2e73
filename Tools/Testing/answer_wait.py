"""Test support for the scripts' self-tests: the one wait for an answer, as Tools/Testing/AnswerWait.h
is the programs'. until asks its condition again and again, a hundredth of a second apart, and
gives up only after the tree's answer time (two minutes), a bound that ends a hang; it takes no
deadline of its own."""

import time

ANSWER_SECONDS = 120

# A whole program's answer: an engine, or the sample writer, that starts, loads and plays or writes,
# which under a sanitizer on a crowded machine has taken minutes; as AnswerWait.h's kPlayerAnswerMs.
PLAYER_ANSWER_SECONDS = 480


def until(condition):
    """True once the condition holds; False when it still does not after the answer time."""
    give_up = time.monotonic() + ANSWER_SECONDS
    while not condition():
        if time.monotonic() >= give_up:
            return bool(condition())
        time.sleep(0.01)
    return True
