#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/layer_fixture.h"
#include "window_fixture.h"

namespace qvatest {

// The window with helpers that build layers as the user does, through the layer menus.
class LayerWindowTest : public qvatest::WindowTest {
protected:
    // Writes an archive of solid frames, one image per list (an empty list: an empty slot).
    std::string WriteSolidArchive(const std::string& name, const std::vector<std::vector<SolidFrame>>& images) {
        qvatest::ArchiveBuilder builder;
        for (const auto& frames : images) {
            if (frames.empty()) {
                builder.AddEmptySlot();
            } else {
                qvatest::AddSolidImage(builder, frames);
            }
        }
        const std::string path = Folder.File(name);
        builder.WriteFile(path);
        return path;
    }

    // The same, opened through "打开".
    std::string OpenSolidArchive(const std::string& name, const std::vector<std::vector<SolidFrame>>& images) {
        const std::string path = WriteSolidArchive(name, images);
        Open({path});
        return path;
    }

    // Opens walk.qva and stacks two layers, both selected: layer a with its three red 4 x 4
    // frames, layer b with its five blue 2 x 2 frames inside them. Gives the archive's path.
    std::string OpenStackedLayers() {
        std::string walk = OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(3, {4, 4, 0, 0, qvatest::kRed}),
                                                         std::vector<SolidFrame>(5, {2, 2, 1, 1, qvatest::kBlue})});
        MakeLayers({"a", "b"});
        SelectLayers({0});
        AddImages({0});
        SelectLayers({1});
        AddImages({1});
        SelectLayers({0, 1});
        return walk;
    }

    // Adds a layer through "添加", named `name`.
    void AddLayer(const std::string& name) {
        Dialogs->InputAnswers.push_back(name);
        ASSERT_TRUE(Choose("miAddCImage"));
    }

    // Replaces the layers by new ones with these names, none selected.
    void MakeLayers(const std::vector<std::string>& names) {
        Choose("miDeleteAllCImage");
        for (const std::string& name : names) AddLayer(name);
        SelectLayers({});
    }

    void SelectLayers(const std::vector<int>& rows) { SelectRows(List(4), rows); }

    // Adds images of the current archive to the current layer through "添加到图层".
    void AddImages(const std::vector<int>& images) {
        SelectRows(List(2), images);
        ASSERT_TRUE(Choose("miAddQVAImage"));
    }

    // Gives the selected layers this tint through "染色...".
    void Tint(std::uint32_t color) {
        Dialogs->ColorAnswers.push_back(color);
        ASSERT_TRUE(Choose("miColoration"));
    }

    // Renames layer `row` in place: the row chosen with the keys, F2, the new text, Enter. (A
    // click on a selected row would start the edit only after the double-click interval.)
    void Rename(int row, const QString& text) {
        qva::TVirtualList& list = List(4);
        QTest::keyClick(&list, Qt::Key_Home);
        for (int i = 0; i < row; ++i) QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_F2);
        QLineEdit* editor = nullptr;  // editors closed before are hidden until deleted
        for (QLineEdit* open : list.viewport()->findChildren<QLineEdit*>())
            if (open->isVisible()) editor = open;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the edit ends through a queued call
    }

    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        for (const auto& layer : State().Layers) names.push_back(layer->Name);
        return names;
    }

    std::uint16_t PreviewPixel(int x, int y) const {
        std::uint16_t pixel = 0;
        std::memcpy(&pixel, State().Preview.Bitmap.ScanLine(y) + 2 * x, sizeof pixel);
        return pixel;
    }
};

class StackedLayersTest : public LayerWindowTest {
protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        Walk = OpenStackedLayers();
    }
    std::string Walk;  // the archive's path
};


}  // namespace qvatest
