// The ends of qdupload over QDTP: the server closed, reset and stalled at a byte of the requests or
// the answers, and closed at the answer of the request that makes a page its folder's head; then
// the rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QduploadQdtpServerLost : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQduploadQdtp; }
};

TEST_P(QduploadQdtpServerLost, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QduploadQdtpServerLost, testing::ValuesIn(endsmatrix::cutRows()),
                         endsmatrix::RowName());
INSTANTIATE_TEST_SUITE_P(EndsAtTheHead, QduploadQdtpServerLost,
                         testing::ValuesIn(endsmatrix::headCutRows()), endsmatrix::RowName());

}  // namespace
