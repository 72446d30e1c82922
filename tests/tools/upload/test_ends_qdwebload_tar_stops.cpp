// The ends of qdwebload from a tar archive: a second Ctrl-C, GNU timeout and a closed terminal;
// then the rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QdwebloadTarStops : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQdwebloadTar; }
};

TEST_P(QdwebloadTarStops, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QdwebloadTarStops, testing::ValuesIn(endsmatrix::stopRows()),
                         endsmatrix::RowName());

}  // namespace
