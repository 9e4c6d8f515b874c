/*
 * Hands out the process-wide trash: the replacement if one is set, otherwise the desktop's own,
 * built on first use.
 */
#include "platform/Trash.h"

#include <atomic>

namespace
{
/** The framework's trash: ~/.Trash, else ~/.local/share/Trash/files. */
class DesktopTrash : public Trash
{
public:
    bool isAvailable() const override
    {
        return juce::File ("~/.Trash").isDirectory() || juce::File ("~/.local/share/Trash/files").isDirectory();
    }

    bool moveToTrash (const juce::File& file) override { return isAvailable() && file.moveToTrash(); }
};

std::atomic<Trash*> replacedDefault { nullptr };
} // namespace

Trash& Trash::getDefault()
{
    if (auto* replaced = replacedDefault.load())
        return *replaced;

    static DesktopTrash desktop;
    return desktop;
}

void Trash::setDefault (Trash* trash)
{
    // Only the pointer is kept, so the caller's object must outlive its time as the default.
    replacedDefault.store (trash);
}
