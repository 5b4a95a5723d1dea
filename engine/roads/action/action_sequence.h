// Which actions the action road asks for, in which order: drawn once per handle from its alive type
// with the engine's own random generator.
#pragma once

#include <array>
#include <vector>

namespace zev {

// The three candidate action ids of an alive type (0 blink, 1 shake left, 2 shake right, 3 nod,
// 4 mouth); types outside the table give blink, left shake, nod.
std::array<int, 3> alive_type_triple(int alive_type);

// Draws the sequence of `alive_num` actions into alg[0 .. alive_num - 1]:
// one action: type 0 draws one of blink, left shake, right shake and nod (never mouth); 32 to 35 give
// blink, left shake, nod and mouth; any other type leaves alg[0] as it is;
// two actions: the type's first two candidates in random order;
// otherwise: the type's three candidates shuffled.
void draw_action_sequence(int alive_num, int alive_type, int alg[3]);

}  // namespace zev

// A random permutation of 0 .. n - 1 (empty for n below 1), drawn from the engine's generator by
// swapping each position with a uniformly drawn one at or after it.
std::vector<int> rand_perm(int n);
