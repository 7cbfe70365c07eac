// The task tkSimulatedBoot (kind 7): the user's stick booted in the emulator in snapshot mode.
#pragma once

namespace vk {

class TQemuClass;
class TTaskThread;

// Boots the task's disk with the firmware of TSimulatedBootParams and waits until the emulator
// ends (the user closed it) or the task is cancelled (which ends the emulator). The task's
// LastError is the adapter's failure afterwards: empty when the emulator ran.
void RunSimulatedBoot(TTaskThread& task, TQemuClass& qemu);

}  // namespace vk
