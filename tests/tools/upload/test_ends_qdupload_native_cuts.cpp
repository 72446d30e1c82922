// The ends of qdupload over the native protocol: the server closed, reset and stalled at a byte of
// the requests or the answers; then the rerun with -exist, after which the store equals an
// uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QduploadNativeServerLost : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQduploadNative; }
};

TEST_P(QduploadNativeServerLost, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QduploadNativeServerLost, testing::ValuesIn(endsmatrix::cutRows()),
                         endsmatrix::RowName());

}  // namespace
