// The ends of qdwebload from a tar archive: the server closed, reset and stalled at a byte of the
// requests or the answers; then the rerun with -exist, after which the store equals an
// uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QdwebloadTarServerLost : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQdwebloadTar; }
};

TEST_P(QdwebloadTarServerLost, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QdwebloadTarServerLost, testing::ValuesIn(endsmatrix::cutRows()),
                         endsmatrix::RowName());

}  // namespace
