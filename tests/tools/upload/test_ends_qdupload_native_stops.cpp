// The ends of qdupload over the native protocol: a second Ctrl-C, GNU timeout and a closed
// terminal; then the rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QduploadNativeStops : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQduploadNative; }
};

TEST_P(QduploadNativeStops, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QduploadNativeStops, testing::ValuesIn(endsmatrix::stopRows()),
                         endsmatrix::RowName());

}  // namespace
