#pragma once

#include <QPointer>
#include <QScrollArea>

namespace trv {

class PrintDoc;

// Shows one page of a document: at a zoom percentage of its printed size,
// or fitted whole into the view. Pages are counted from 1; 0 means the
// document has none.
class PrintPreview final : public QScrollArea {
    Q_OBJECT
public:
    explicit PrintPreview(QWidget *parent = nullptr);

    PrintDoc *document() const { return m_doc; }
    void setDocument(PrintDoc *doc);

    int previewPage() const;
    void setPreviewPage(int page);
    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    bool wholePage() const { return m_wholePage; }
    void setWholePage(bool on);

signals:
    void previewPageChanged(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Canvas;
    void relayout();
    double scale() const;

    QPointer<PrintDoc> m_doc;
    Canvas *m_canvas = nullptr;
    int m_page = 0;
    int m_zoom = 80;
    bool m_wholePage = false;
};

} // namespace trv
