/*
 * Tests that action sequences are drawn correctly for each alive type and that permutations come
 * from the engine's own generator. Each parameterised case sets a type on a fresh backend, reads
 * the derived action count and type back through the probe, then draws 300 sequences. It checks
 * which actions appear, that slots past the count are never written, and how many distinct orders
 * show up. The draws are seeded with `zev::seed_engine_rng`, so the counts are repeatable, and the
 * process-wide `std::rand` stream is left untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "core/engine_random.h"
#include "interface/facedet_backend.h"
#include "roads/action/action_sequence.h"
#include "testing/backend_probe.h"

namespace {

// One table row: the type byte given to the setter and the actions that sequences of that type may
// hold.
struct TypeCase {
    int type;
    int actions;              // what the alive-type setter derives
    std::vector<int> members;  // the actions drawn from (one of them for a single action)
};

class AliveTypes : public testing::TestWithParam<TypeCase> {};

// Every sequence drawn for the type holds the right actions, and every order of them turns up.
TEST_P(AliveTypes, DrawsTheTypesActionsInEveryOrder) {
    const TypeCase c = GetParam();
    CZevoranFaceDetBackend backend;
    // The type goes through `set_alive_type` rather than being written directly, so `m_aliveNum`
    // is the value the setter derives.
    ASSERT_EQ(backend.set_alive_type(static_cast<unsigned char>(c.type)), 0);
    const zev::testing::BackendFields fields = zev::testing::backend_fields(backend);
    ASSERT_EQ(fields.m_aliveNum, c.actions);
    // A fixed seed makes the number of distinct orders seen in 300 draws repeatable.
    zev::seed_engine_rng(7);
    std::set<std::vector<int>> seen;
    for (int i = 0; i < 300; ++i) {
        // Each slot starts at -1, so any slot the draw did not write can be detected.
        int alg[3] = {-1, -1, -1};
        zev::draw_action_sequence(fields.m_aliveNum, fields.m_aliveType, alg);
        std::vector<int> drawn(alg, alg + c.actions);
        for (int k = c.actions; k < 3; ++k) EXPECT_EQ(alg[k], -1) << "only the asked actions are written";
        if (c.actions > 1) {
            std::vector<int> sorted = drawn;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> members = c.members;
            std::sort(members.begin(), members.end());
            EXPECT_EQ(sorted, members);
        } else {
            // With one action, any member may be drawn; for type 0 that is any of the four listed.
            EXPECT_NE(std::find(c.members.begin(), c.members.end(), drawn[0]), c.members.end()) << drawn[0];
        }
        seen.insert(drawn);
    }
    // Indexed by the action count. One action gives as many distinct sequences as there are
    // members, two give 2 orders and three give 3! = 6. For example, type 11 over {0, 1, 3} must
    // show all six orders within 300 draws.
    const size_t orders[4] = {0, c.members.size(), 2, 6};
    EXPECT_EQ(seen.size(), orders[c.actions]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AliveTypes,
    testing::Values(TypeCase{0, 1, {0, 1, 2, 3}}, TypeCase{32, 1, {0}}, TypeCase{33, 1, {1}}, TypeCase{34, 1, {3}},
                    TypeCase{35, 1, {4}}, TypeCase{3, 2, {0, 1}}, TypeCase{5, 2, {0, 2}}, TypeCase{9, 2, {0, 3}},
                    TypeCase{11, 3, {0, 1, 3}}, TypeCase{13, 3, {0, 2, 3}}, TypeCase{25, 3, {0, 2, 4}},
                    TypeCase{26, 3, {1, 3, 4}}, TypeCase{28, 3, {2, 3, 4}}));

TEST(ActionSequence, ANewHandleAsksForBlinkLeftShakeAndNodShuffled) {
    CZevoranFaceDetBackend backend;  // type 0 never set: three actions
    int alg[3] = {-1, -1, -1};
    const zev::testing::BackendFields fields = zev::testing::backend_fields(backend);
    zev::draw_action_sequence(fields.m_aliveNum, fields.m_aliveType, alg);
    std::vector<int> drawn(alg, alg + 3);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 3}));
}

// With an unrecognised type and one action, `alg[0]` keeps the 2 it held before the call. The
// triple lookup falls back to {0, 1, 3}.
TEST(ActionSequence, SingleActionOfAnUnknownTypeKeepsTheFirstAction) {
    int alg[3] = {2, 7, 7};
    zev::draw_action_sequence(1, 200, alg);
    EXPECT_EQ(alg[0], 2);
    EXPECT_EQ(zev::alive_type_triple(200), (std::array<int, 3>{0, 1, 3}));
}

// Seeding `std::rand` with 1234 and reading one value gives a reference. Reseeding, then drawing
// and permuting, must leave that first value next, which shows neither call consumes `std::rand`.
TEST(ActionSequence, DrawsLeaveTheProcessWideGeneratorAlone) {
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);
    int alg[3];
    for (int i = 0; i < 10; ++i) zev::draw_action_sequence(3, 11, alg);
    rand_perm(5);
    EXPECT_EQ(std::rand(), expected);
}

// Non-positive sizes give an empty result. Over 6000 draws of size 3, each of the six permutations
// must land within 150 of 1000. A size-9 result sorted must be exactly 0 to 8, so it is a
// permutation of 0..n-1.
TEST(RandPerm, SmallSizesAndEveryPermutationAboutEquallyOften) {
    EXPECT_TRUE(rand_perm(0).empty());
    EXPECT_TRUE(rand_perm(-3).empty());
    EXPECT_EQ(rand_perm(1), std::vector<int>{0});
    zev::seed_engine_rng(11);
    std::map<std::vector<int>, int> counts;
    for (int i = 0; i < 6000; ++i) ++counts[rand_perm(3)];
    ASSERT_EQ(counts.size(), 6u);
    for (const auto& [perm, n] : counts) EXPECT_NEAR(n, 1000, 150) << perm[0] << perm[1] << perm[2];
    std::vector<int> p = rand_perm(9);
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
