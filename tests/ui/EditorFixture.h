#pragma once

// A processor and its editor, with the per-user folders (family settings, patches) in a fresh
// temporary home so that nothing reads or writes the real user's files.
#include "plugin/QuorlenProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "ui/QuorlenEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace testsupport
{
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.path().isDirectory());
        processor = std::make_unique<QuorlenProcessor>();
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }
    // A new editor at the stored size (its window edge, px).
    QuorlenEditor& open(int size = 784)
    {
        processor->editorSize.store(size);
        editor.reset(dynamic_cast<QuorlenEditor*>(processor->createEditorIfNeeded()));
        return *editor;
    }
    juce::Component& find(const juce::String& id)
    {
        auto* c = editor->page().findChildWithID(id);
        if (c == nullptr)
            throw std::runtime_error(("no view " + id).toStdString());
        return *c;
    }

    TemporaryHome home{"editor"};
    std::unique_ptr<QuorlenProcessor> processor;
    std::unique_ptr<QuorlenEditor> editor;
};
} // namespace testsupport
