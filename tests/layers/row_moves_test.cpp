/*
 * Checks MoveSelectedRows, which shifts the selected rows of a list by a number of places and
 * changes the items, the selection flags and the focused index together. Each test starts from a
 * small Rows value, makes a move and compares all or part of the three. A move that is refused
 * returns false and must leave the rows as they were.
 */
#include "layers/row_moves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three arguments of a move. Items and Selected run in parallel, one flag for each item, and
// Focused is an index into both, or -1 for no focus.
struct Rows {
    std::vector<std::string> Items;
    std::vector<bool> Selected;
    std::int32_t Focused;
};

// Layers a..e with b and d selected and the focus on b, where a drag started on b.
Rows FiveRows() { return {{"a", "b", "c", "d", "e"}, {false, true, false, true, false}, 1}; }

TEST(MoveSelectedRows, MovesEverySelectedRowKeepingTheSelection) {
    Rows rows = FiveRows();
    // b goes from 1 to 2 and d from 3 to 4, while c and e fill the places left; the focus follows
    // b.
    ASSERT_TRUE(qva::MoveSelectedRows(rows.Items, rows.Selected, rows.Focused, 1));
    EXPECT_EQ(rows.Items, (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(rows.Selected, (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(rows.Focused, 2);

    // d is last already: the next step down moves nothing.
    EXPECT_FALSE(qva::MoveSelectedRows(rows.Items, rows.Selected, rows.Focused, 1));
    EXPECT_EQ(rows.Items, (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(rows.Selected, (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(rows.Focused, 2);
}

TEST(MoveSelectedRows, MovesUpAndBySeveralRows) {
    Rows rows = FiveRows();
    ASSERT_TRUE(qva::MoveSelectedRows(rows.Items, rows.Selected, rows.Focused, -1));
    EXPECT_EQ(rows.Items, (std::vector<std::string>{"b", "a", "d", "c", "e"}));
    EXPECT_EQ(rows.Selected, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(rows.Focused, 0);

    // Neighbours move as a block: a and b land on 3 and 4 in their old order, and c, d and e close
    // up in front.
    Rows adjacent{{"a", "b", "c", "d", "e"}, {true, true, false, false, false}, 0};
    ASSERT_TRUE(qva::MoveSelectedRows(adjacent.Items, adjacent.Selected, adjacent.Focused, 3));
    EXPECT_EQ(adjacent.Items, (std::vector<std::string>{"c", "d", "e", "a", "b"}));
    EXPECT_EQ(adjacent.Selected, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(adjacent.Focused, 3);
}

TEST(MoveSelectedRows, AllOrNothingAtEitherEnd) {
    // With -2, b would land on -1, and with 2, d would land on 5. One row that does not fit stops
    // the others too.
    for (int delta : {-2, 2, 5, -5}) {
        Rows rows = FiveRows();
        EXPECT_FALSE(qva::MoveSelectedRows(rows.Items, rows.Selected, rows.Focused, delta)) << delta;
        EXPECT_EQ(rows.Items, FiveRows().Items) << delta;
        EXPECT_EQ(rows.Selected, FiveRows().Selected) << delta;
    }
}

TEST(MoveSelectedRows, AnUnfocusedRowTakesTheFocusOffTheRowItLandsOn) {
    // The focus is on b, which is not selected. a lands on b's place, and the focus is dropped
    // instead of following b to row 0.
    Rows rows{{"a", "b", "c"}, {true, false, false}, 1};
    ASSERT_TRUE(qva::MoveSelectedRows(rows.Items, rows.Selected, rows.Focused, 1));
    EXPECT_EQ(rows.Items, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(rows.Focused, -1);
}

}  // namespace
