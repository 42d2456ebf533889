#ifndef CVXENTRY_H
#define CVXENTRY_H

#include "base/cvxglobal.h"

// Entry exports of the runtime. DllRegisterServerW is the application's main function: the
// launcher passes its whole command line as one text in argv[0] (argc 0), or no vector at all.
extern "C" {
CVX_EXPORT int DllRegisterServerW(int argc, char **argv, char *reserved);
CVX_EXPORT int DllUnregisterServerW();
CVX_EXPORT int DllGetClassObjectW();
CVX_EXPORT int DllCanUnloadNowW();
}

#endif // CVXENTRY_H
