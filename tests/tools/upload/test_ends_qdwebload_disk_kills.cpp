// The ends of qdwebload from the disk: SIGKILL to the group at three moments; then the
// rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QdwebloadDiskKills : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQdwebloadDisk; }
};

TEST_P(QdwebloadDiskKills, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QdwebloadDiskKills, testing::ValuesIn(endsmatrix::killRows()),
                         endsmatrix::RowName());

}  // namespace
