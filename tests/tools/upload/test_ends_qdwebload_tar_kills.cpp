// The ends of qdwebload from a tar archive: SIGKILL to the group at three moments; then the
// rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QdwebloadTarKills : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQdwebloadTar; }
};

TEST_P(QdwebloadTarKills, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QdwebloadTarKills, testing::ValuesIn(endsmatrix::killRows()),
                         endsmatrix::RowName());

}  // namespace
