/*
 * Defines the one SysContext of the process, built on first use.
 */
#include "platform/sys/SysContext.h"

template <>
platform::sys::SysContext& platform::com::LibraryContext<platform::sys::SysContext>::Instance()
{
    static platform::sys::SysContext instance;
    return instance;
}
