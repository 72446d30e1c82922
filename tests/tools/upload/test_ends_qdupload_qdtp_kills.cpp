// The ends of qdupload over QDTP: SIGKILL to the group at three moments; then the
// rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QduploadQdtpKills : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQduploadQdtp; }
};

TEST_P(QduploadQdtpKills, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QduploadQdtpKills, testing::ValuesIn(endsmatrix::killRows()),
                         endsmatrix::RowName());

}  // namespace
