// The ends of qdwebload from the disk: the server closed, reset and stalled at a byte of the
// requests or the answers; then the rerun with -exist, after which the store equals an
// uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QdwebloadDiskServerLost : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQdwebloadDisk; }
};

TEST_P(QdwebloadDiskServerLost, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QdwebloadDiskServerLost, testing::ValuesIn(endsmatrix::cutRows()),
                         endsmatrix::RowName());

}  // namespace
