/*
 * Sends pointer events to the X server over a connection of its own, through functions looked up
 * by name. A non-null display stands for a working set-up: it is opened only when XOpenDisplay and
 * the motion function were both found. Without it, moves, clicks and syncs do nothing.
 */
#include "support/DisplayPointer.h"

#include <dlfcn.h>

namespace testkit
{
namespace
{
// The few X functions used, loaded at run time like the framework loads
// the X library (the tests link neither library).
template <typename Function>
Function symbol (void* library, const char* name)
{
    return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
}

using OpenDisplay = void* (*) (const char*);
using CloseDisplay = int (*) (void*);
using Sync = int (*) (void*, int);
using FakeMotion = int (*) (void*, int, int, int, unsigned long);
using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
} // namespace

DisplayPointer::DisplayPointer()
{
    x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    xtst = dlopen ("libXtst.so.6", RTLD_NOW);

    const auto open = symbol<OpenDisplay> (x11, "XOpenDisplay");
    if (open != nullptr && symbol<FakeMotion> (xtst, "XTestFakeMotionEvent") != nullptr)
        display = open (nullptr);
}

DisplayPointer::~DisplayPointer()
{
    // Closed before the libraries, because XCloseDisplay is code in the one unloaded last.
    if (display != nullptr)
        if (const auto close = symbol<CloseDisplay> (x11, "XCloseDisplay"))
            close (display);

    if (xtst != nullptr)
        dlclose (xtst);
    if (x11 != nullptr)
        dlclose (x11);
}

void DisplayPointer::moveTo (juce::Point<int> screenPosition)
{
    // Screen -1 means the one the pointer is on; the final 0 asks for no delay.
    if (display != nullptr)
        symbol<FakeMotion> (xtst, "XTestFakeMotionEvent") (display, -1, screenPosition.x, screenPosition.y, 0);
    sync();
}

void DisplayPointer::click()
{
    if (display == nullptr)
        return;

    const auto button = symbol<FakeButton> (xtst, "XTestFakeButtonEvent");
    button (display, 1, 1, 0);
    button (display, 1, 0, 0);
    sync();
}

void DisplayPointer::sync()
{
    // The 0 keeps events already queued on this connection instead of discarding them.
    if (display != nullptr)
        symbol<Sync> (x11, "XSync") (display, 0);
}
} // namespace testkit
