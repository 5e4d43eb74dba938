#pragma once

// A real search view over the model fixture, laid out under the offscreen platform.

#include "FileSearchModelFixture.h"

#include "FileSearch/Panel/FileSearchView.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>

#include <memory>

class FileSearchViewTest : public FileSearchModelTest {
protected:
    FileSearchViewTest() { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }

    // Lets the view catch up with the model and lays it out at `width` × `height`.
    void layOut(int width, int height = 600)
    {
        view->resize(width, height);
        if (!view->isVisible()) view->show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view->refresh();
            if (view->layout()) view->layout()->activate();
        }
    }
    // The view width whose input row is `rowWidth` wide (the view pads 12 on each side).
    static int viewWidthFor(int rowWidth) { return rowWidth + 24; }
    void expand()
    {
        if (!model->isExpanded()) model->toggleExpanded();
    }

    std::unique_ptr<FileSearchView> view = std::make_unique<FileSearchView>(*model, index, content);
};
