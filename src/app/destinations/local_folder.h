#pragma once
// A destination in a folder of this machine: "/srv/copias/BASE.GBK".

#include "app/destinations/destination.h"

namespace app {

class LocalFolder : public Destination {
public:
    LocalFolder(const std::string& item, WorkFolders& work);
    std::string Name() const override { return name_; }
    std::string Where(const std::string& name) const override { return folder_ + name; }
    void Put(const std::string& file, const std::string& name) override;
    std::vector<std::string> ListCopies() const override;
    bool Remove(const std::string& name) override;

private:
    std::string folder_;  // ends with its separator, or is empty for the current folder
    std::string name_;
    WorkFolders& work_;
};

}  // namespace app
