// The ends of qdupload over QDTP: a second Ctrl-C, GNU timeout and a closed terminal; then the
// rerun with -exist, after which the store equals an uninterrupted upload's.
#include <gtest/gtest.h>

#include "tools/upload/endsmatrix.h"

namespace {

class QduploadQdtpStops : public endsmatrix::EndsMatrix {
  protected:
    const endsmatrix::Mode& mode() const override { return endsmatrix::kQduploadQdtp; }
};

TEST_P(QduploadQdtpStops, RerunWithExistStoresWhatAnUninterruptedUploadStores) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, QduploadQdtpStops, testing::ValuesIn(endsmatrix::stopRows()),
                         endsmatrix::RowName());

}  // namespace
