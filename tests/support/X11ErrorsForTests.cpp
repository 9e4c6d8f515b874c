// Desktop windows on a bare X server (Xvfb without a window manager): the
// framework sets window-manager properties whose atoms such a server does not
// have yet, and the X library's default error handler ends the process on the
// resulting BadAtom error. The application installs the framework's own
// handlers; the test process is no standalone application, so it installs a
// handler that ignores X errors here, before the framework opens the display.
#include <dlfcn.h>

namespace
{
extern "C" int ignoreXError (void*, void*)
{
    return 0;
}

struct NonFatalXErrors
{
    NonFatalXErrors()
    {
        // The same library the framework loads: the handler is process-wide.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);

            if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set (&ignoreXError);
        }
    }
};

const NonFatalXErrors nonFatalXErrors;
} // namespace
