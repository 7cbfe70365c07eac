#include "SystemStore.h"

#include "disk/uSystemBootVolume.h"

namespace vk::bcd {

namespace {

// The store file on the system's boot partition, read and written through the volume access
// opened for the boot-entry operations (the only writes the system disk allows).
class BootVolumeStore : public SystemStore {
 public:
  explicit BootVolumeStore(TSystemBootVolume volume)
      : volume_(std::move(volume)), path_(volume_.Gpt ? "EFI/Microsoft/Boot/BCD" : "Boot/BCD") {}
  ~BootVolumeStore() override { (void)volume_.Access->Release(); }

  std::string Name() const override {
    return "the system store (" + path_ + " on partition " + std::to_string(volume_.Partition.Index + 1) +
           " of disk " + std::to_string(volume_.Partition.DiskNumber) + ")";
  }
  Result<std::string> Read() override {
    if (!volume_.Access->Exists(path_)) {
      return MakeError(kErrFileNotFound, "The system boot partition has no store (" + path_ + ").");
    }
    return volume_.Access->GetBytes(path_);
  }
  Status Write(const std::string& bytes) override {
    if (Status s = volume_.Access->PutBytes(path_, bytes); !s) return s;
    // The write counts only once the volume has it (a temporary mount is synced and let go).
    return volume_.Access->Release();
  }

 private:
  TSystemBootVolume volume_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<SystemStore>> OpenBootVolumeStore() {
  auto volume = OpenSystemBootVolume();
  if (!volume) {
    return MakeError(volume.error().code, "The system store cannot be reached: " + volume.error().text + ".");
  }
  return std::unique_ptr<SystemStore>(std::make_unique<BootVolumeStore>(std::move(*volume)));
}

}  // namespace vk::bcd
