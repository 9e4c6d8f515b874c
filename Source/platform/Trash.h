#pragma once

#include <juce_core/juce_core.h>

/** The desktop's trash: where removed media files go so that the user can
    still get them back. One process-wide instance from getDefault(), which a
    test may replace with setDefault(). Any thread (the clean-up moves files
    from its worker); the replacement is set while no worker runs. */
class Trash
{
public:
    virtual ~Trash() = default;

    /** The system has a trash folder to move files into. */
    virtual bool isAvailable() const = 0;

    /** Moves one file to the trash; false when it could not be moved. */
    virtual bool moveToTrash (const juce::File& file) = 0;

    static Trash& getDefault();

    /** nullptr goes back to the desktop's trash. */
    static void setDefault (Trash* trash);
};
