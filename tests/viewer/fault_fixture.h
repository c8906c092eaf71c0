#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace qvatest {

// The window with scripted dialogs, for tests that provoke error boxes.
class FaultTest : public WindowTest {
protected:
    // The error boxes shown so far; the fixture requires none to be left at the end.
    std::vector<std::string> TakeErrors();
    // A click on the first row and a shift-click on the last, as the user selects them all.
    void SelectAll(qva::TVirtualList& list);
    static int CountNamesStartingWith(const std::filesystem::path& folder, const std::string& prefix);
    // The window still opens, shows and exports an intact archive as if nothing had happened.
    void ExpectWindowStillWorks();
};

}  // namespace qvatest
