#pragma once
// A small file system of a test's own (a tmpfs), for a full disk and for exact free space; only root
// may mount one, so tests skip when Mounted() is false.

#include <sys/mount.h>

#include <string>

#include "test_support.h"

namespace testing_support {

class SmallDisk {
public:
    // Mounts a tmpfs of size (as mount takes it: "64k", "8m") at path, made when missing.
    SmallDisk(const std::string& path, const std::string& size) : path_(path) {
        MakeFolders(path);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace testing_support
