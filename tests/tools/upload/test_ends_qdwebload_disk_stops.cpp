// The ends of qdwebload from the disk: a second Ctrl-C, GNU timeout and a closed terminal; then the
// rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QdwebloadDiskStops : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQdwebloadDisk; }
};

TEST_P(QdwebloadDiskStops, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QdwebloadDiskStops, testing::ValuesIn(endsmatrix::stopRows()),
                         endsmatrix::RowName());

}  // namespace
