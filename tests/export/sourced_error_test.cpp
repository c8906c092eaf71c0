/*
 * Checks that qva::RethrowNamingSource turns a caught error into a qva::SourcedError whose text
 * adds the archive, image and frame. WhatIsRethrown supplies the failure and returns the resulting
 * text.
 */
#include "export/sourced_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

std::string WhatIsRethrown(const std::function<void()>& fail, int frame) {
    try {
        try {
            fail();
        } catch (...) {
            // Called inside the handler, because the function takes the error from the exception
            // being handled.
            qva::RethrowNamingSource("/data/walk.qva", 3, frame);
        }
    } catch (const qva::SourcedError& error) {
        return error.what();
    }
    return "nothing";
}

TEST(SourcedError, NamesTheArchiveImageAndFrameAfterTheErrorsText) {
    EXPECT_EQ(WhatIsRethrown([] { throw qva::StreamReadError(); }, 7),
              "Stream read error\n\nQVA 文件：/data/walk.qva\n图象：3，帧：7");
    // A frame of -1 means none, and the text then ends with the image.
    EXPECT_EQ(WhatIsRethrown([] { throw qva::StreamReadError(); }, -1),
              "Stream read error\n\nQVA 文件：/data/walk.qva\n图象：3");
    EXPECT_EQ(WhatIsRethrown([] { throw std::bad_alloc(); }, 7), "Out of memory\n\nQVA 文件：/data/walk.qva\n图象：3，帧：7");
}

// The source named first wins, not that of the outer handler.
TEST(SourcedError, AnErrorThatNamesItsSourceKeepsIt) {
    EXPECT_EQ(WhatIsRethrown([] { throw qva::SourcedError("Stream read error", "/data/other.qva", 0, 1); }, 7),
              "Stream read error\n\nQVA 文件：/data/other.qva\n图象：0，帧：1");
}

}  // namespace
