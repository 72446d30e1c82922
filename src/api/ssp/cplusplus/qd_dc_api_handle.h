#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_HANDLE_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_HANDLE_H

// What the public views of the class model have in common: each holds one
// value of the model (a private copy of a caption, allowed-value, member or
// parameter description or of a list of them, or a shared handle on a
// method, class or instance), which the document-class layer reads as
// impl_(). A default view holds a default value.
template <class Model>
class QD_DC_API_Handle {
  public:
    QD_DC_API_Handle() = default;
    explicit QD_DC_API_Handle(const Model& model) : model_(model) {}

    const Model& impl_() const { return model_; }

  protected:
    Model model_;
};

// The views of lists: the number of entries.
template <class Model>
class QD_DC_API_ListHandle : public QD_DC_API_Handle<Model> {
  public:
    using QD_DC_API_Handle<Model>::QD_DC_API_Handle;

    int count() const { return this->model_.count(); }
};

// The views of the arrays a caller fills: entries are appended as copies
// of what the entry's view holds.
template <class Model, class Entry>
class QD_DC_API_ArrayHandle : public QD_DC_API_ListHandle<Model> {
  public:
    using QD_DC_API_ListHandle<Model>::QD_DC_API_ListHandle;

    void append(const Entry& entry) { this->model_.append(entry.impl_()); }
};

#endif
