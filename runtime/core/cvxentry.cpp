/*
 * Entry exports of the launcher: only DllRegisterServerW does work, by starting the application
 * singleton.
 */
#include "core/cvxentry.h"

#include "core/qxcoreapplicationprivate.h"

int DllRegisterServerW(int argc, char **argv, char *reserved)
{
    return QxCoreApplicationPrivate::instance()->create(argc, argv, reserved);
}

int DllUnregisterServerW()
{
    // Does nothing and reports 0.
    return 0;
}

int DllGetClassObjectW()
{
    return 0;
}

int DllCanUnloadNowW()
{
    return 0;
}
