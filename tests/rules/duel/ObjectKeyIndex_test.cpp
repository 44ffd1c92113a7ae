// The duel's object index by key against an ordered map of the same keys, over the keys a duel
// gives its objects (cards, tokens, slot objects), through growth and removals in every order.
#include "rules/duel/ObjectKeyIndex.h"

#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

using namespace VOR;

// Distinct addresses the index hands back; never read through.
CObject* fake(size_t n)
{
    static char cells[4096];
    return reinterpret_cast<CObject*>(&cells[n % sizeof cells]);
}

void expectSame(const CObjectKeyIndex& index, const std::map<int32_t, CObject*>& model, const std::vector<int32_t>& keys)
{
    ASSERT_EQ(index.Size(), model.size());
    for (int32_t key : keys) {
        const auto it = model.find(key);
        EXPECT_EQ(index.Find(key), it == model.end() ? nullptr : it->second) << "key " << key;
    }
}

// The keys of two players' 60-card decks, their tokens and the duel's slot objects.
std::vector<int32_t> duelKeys()
{
    std::vector<int32_t> keys;
    for (int32_t player = 0; player < 2; ++player)
        for (int32_t serial = 0; serial < 4; ++serial)
            for (int32_t number = 1; number <= 15; ++number)
                keys.push_back(static_cast<int32_t>(CObject::MakeCardId(0x101 + player * 0x100, serial, 1000 + number)));
    for (int32_t serial = 0; serial < 20; ++serial) keys.push_back(static_cast<int32_t>(CObject::MakeTokenId(77, serial)));
    for (int32_t slot = 0; slot < 16; ++slot) keys.push_back(0x40000000 + slot);
    keys.push_back(0);
    keys.push_back(-5);
    return keys;
}

TEST(ObjectKeyIndex, FindsWhatTheOrderedMapHoldsThroughGrowthRemovalAndReplacement)
{
    const std::vector<int32_t> keys = duelKeys();
    struct Case {
        const char* name;
        uint32_t seed;
        int eraseEvery; // 0: no removals while filling
    } cases[] = {{"filled in order", 0, 0}, {"filled shuffled", 1, 0}, {"removals while filling", 2, 3}, {"many removals", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> order = keys;
        std::mt19937 random(c.seed);
        if (c.seed) std::shuffle(order.begin(), order.end(), random);
        CObjectKeyIndex index;
        std::map<int32_t, CObject*> model;
        EXPECT_EQ(index.Find(order.front()), nullptr);
        index.Erase(order.front()); // nothing there yet
        for (size_t i = 0; i < order.size(); ++i) {
            index.Set(order[i], fake(i));
            model[order[i]] = fake(i);
            if (c.eraseEvery && i % static_cast<size_t>(c.eraseEvery) == 0) {
                const int32_t gone = order[random() % (i + 1)];
                index.Erase(gone);
                model.erase(gone);
            }
        }
        expectSame(index, model, keys);
        // Replacing keeps one entry per key; a null object removes it.
        index.Set(order[1], fake(999));
        model[order[1]] = fake(999);
        index.Set(order[2], nullptr);
        model.erase(order[2]);
        expectSame(index, model, keys);
        // Everything out again in another order, the rest checked after each removal.
        std::shuffle(order.begin(), order.end(), random);
        for (int32_t key : order) {
            index.Erase(key);
            model.erase(key);
            expectSame(index, model, keys);
        }
        EXPECT_EQ(index.Size(), 0u);
    }
}

} // namespace
