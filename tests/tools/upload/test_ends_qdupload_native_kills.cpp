// The ends of qdupload over the native protocol: SIGKILL to the group at three moments; then the
// rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QduploadNativeKills : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQduploadNative; }
};

TEST_P(QduploadNativeKills, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QduploadNativeKills, testing::ValuesIn(endsmatrix::killRows()),
                         endsmatrix::RowName());

}  // namespace
