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

// Taking the marked rows out and putting them back gives the list it was, whatever the marks.
TEST(TakeMarkedRows, TakesTheMarkedRowsInOrderAndPutsThemBack) {
    const std::vector<std::string> items = {"a", "b", "c", "d", "e"};
    const std::vector<std::vector<bool>> markings = {
        {false, true, false, true, true}, {true, true, true, true, true}, {false, false, false, false, false},
        {true, false, false, false, false}, {false, false, false, false, true}};
    for (const std::vector<bool>& marked : markings) {
        std::vector<std::string> rows = items;
        std::vector<std::string> taken = qva::TakeMarkedRows(rows, marked);
        std::vector<std::string> expectedTaken, expectedKept;
        for (std::size_t i = 0; i < items.size(); ++i) (marked[i] ? expectedTaken : expectedKept).push_back(items[i]);
        EXPECT_EQ(taken, expectedTaken);
        EXPECT_EQ(rows, expectedKept);
        qva::PutBackMarkedRows(rows, marked, taken);
        EXPECT_EQ(rows, items);
        EXPECT_TRUE(taken.empty());
    }
}

TEST(TakeMarkedRows, RowsPastTheMarksStayAndMarksThatDoNotFitAreRefused) {
    std::vector<std::string> rows = {"a", "b", "c"};
    EXPECT_EQ(qva::TakeMarkedRows(rows, {true}), std::vector<std::string>{"a"});
    EXPECT_EQ(rows, (std::vector<std::string>{"b", "c"}));

    std::vector<std::string> taken = {"x"};
    for (const std::vector<bool>& marked : std::vector<std::vector<bool>>{
             {true, true, false, false}, {false, false, false, true}, {false, false, false, false}}) {
        EXPECT_THROW(qva::PutBackMarkedRows(rows, marked, taken), std::invalid_argument);
        EXPECT_EQ(rows, (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(taken, std::vector<std::string>{"x"});
    }
}

}  // namespace
