#ifndef MACHINEID_H
#define MACHINEID_H

#include "base/cvxglobal.h"

#include <QString>
#include <QtGlobal>

namespace MachineId {

// Registers of the processor identification instruction for one function.
struct CpuIdRegisters
{
    quint32 eax = 0;
    quint32 ebx = 0;
    quint32 ecx = 0;
    quint32 edx = 0;
};

// The registers cpuid gives for function; all zero for functions the processor does not have.
// Without that instruction, equivalent values come from the kernel's processor description.
CpuIdRegisters cpuId(quint32 function);

// The serial of the volume holding the system: the root file system's UUID (or, when it has none we
// can find, the file system id) as lower-case hexadecimal without leading zeros; "0" when unknown.
QString systemVolumeSerial();

} // namespace MachineId

#endif // MACHINEID_H
