#pragma once

#include "BandResponseModel.h"
#include "GraphCoordinateMap.h"
#include "RawParameterTable.h"

#include "framework/FeelSettings.h"
#include "framework/GestureCoalescer.h"
#include "framework/WheelStepper.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace pendra::ui
{
    class BandValueBubble;

    // The frequency-response graph: every active band's curve and their sum over a log-frequency
    // axis, one node per band, and every mouse, wheel, key and menu edit of the bands. It holds no
    // band data: it reads the live values through the editor's RawParameterTable and writes
    // through the parameter objects, inside host gestures and named undo steps. The grid lines
    // live in the editor's cached background (drawGrid); the graph paints over them.
    class EqCurve : public juce::Component,
                    public juce::SettableTooltipClient,
                    public juce::Timer
    {
    public:
        EqCurve (juce::AudioProcessorValueTreeState& state, RawParameterTable& params,
                 juce::UndoManager* undoManager, double sampleRate);
        ~EqCurve() override;

        // Filled by the editor.
        std::function<void (int)> onBandSelected;    // the graph changed the selection (-1: none)
        std::function<void (int)> onBandRemoved;     // the graph removed this band
        std::function<float (int)> getDynamicGain;   // a band's current dynamic gain in dB

        void setSelectedBand (int band);
        int getSelectedBand() const noexcept          { return selectedBand; }
        void setDisplayRange (float rangeDb);
        float getDisplayRange() const noexcept        { return displayRangeDb; }
        void setSampleRate (double newSampleRate);
        void setOpacity (float newOpacity);

        // Where the band's node is drawn (inside the graph, whatever its gain).
        juce::Point<float> nodeCentre (int band) const;

        // Ends any wheel run and drag (so no host gesture stays open) and closes the value bubble.
        void cancelInteraction();

        // The grid lines for a graph occupying this area of the caller's context, at full strength.
        void drawGrid (juce::Graphics& g, juce::Rectangle<float> area) const;

        //==============================================================================
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        void timerCallback() override;

        //==============================================================================
        // Geometry and reading, in the graph's own coordinates.
        BandSnapshot readBandState (int band) const;
        double displayFrequency (int band) const;
        juce::Point<float> bandPosition (int band) const;
        juce::Point<float> displayedBandPosition (int band) const;
        int hitTestNode (juce::Point<float> point) const;
        juce::Rectangle<float> labelBounds (int band) const;
        juce::Rectangle<float> tagBounds (int band) const;
        GraphCoordinateMap coordinateMap() const;
        GraphCoordinateMap coordinateMap (juce::Rectangle<float> area) const;
        float scale() const noexcept                   { return graphScale ((float) getWidth()); }

        static juce::String channelTagText (int placement);

        // The pointer readout's texts: frequency (with the hovered band's gain and Q, or the
        // pointer's gain) and the note name.
        struct ReadoutTexts { juce::String main, note; };
        ReadoutTexts readoutTexts() const;
        bool isReadoutDrawn() const noexcept            { return readoutDrawn; }

        // The text of the dB line v when the lines are step dB apart.
        juce::String decibelLabelText (float value, float step) const;
        float decibelStep() const noexcept;

        const ResponseModel& responseModel() const noexcept   { return model; }

        //==============================================================================
        // Band operations.
        juce::RangedAudioParameter* findBandParameter (int band, const juce::String& key) const;
        void setBandParameter (int band, const juce::String& key, float value);
        void setBandSwitch (int band, const juce::String& key, bool value);

        int addBand (juce::Point<float> point, bool dynamic);
        void removeBand (int band);
        void toggleBand (int band);
        void nudgeBand (int frequencySteps, int gainSteps, juce::ModifierKeys modifiers);
        void selectBand (int band);
        void beginBandDrag (int band);
        void endBandDrag();
        void openValueBubble (int band);

        // Undo and redo from the keys and the menu: a running wheel run or drag ends first.
        void undoLastStep();
        void redoLastStep();

        // The band menu: what it was opened for, the menu itself, and its result.
        struct BandMenuContext
        {
            int band = -1;                   // -1: opened over empty space
            juce::Point<float> point;        // click point in the graph
            juce::uint32 generation = 0;     // the band's slot generation when opened
        };

        enum MenuIds
        {
            shapeBaseId = 100, slopeBaseId = 200, placementBaseId = 300,
            toggleBandId = 400, toggleDynamicId = 401, removeBandId = 402, resetBandId = 403,
            addBandHereId = 404, undoId = 405, redoId = 406, sourceBaseId = 500
        };

        BandMenuContext makeBandMenuContext (int band, juce::Point<float> point);
        juce::PopupMenu buildBandMenu (const BandMenuContext& context) const;
        void showBandMenu (int band, juce::Point<float> point);
        // Band items act only while the band is still the one the menu was opened for.
        void handleBandMenuResult (int itemId, const BandMenuContext& context);

        // Interaction state, for the editor's checks and the tests.
        int getHoveredBand() const noexcept             { return hoveredBand; }
        int getDragBand() const noexcept                { return dragBand; }
        bool areDragGesturesOpen() const noexcept       { return dragGesturesOpen; }
        int getLayeredBand() const noexcept             { return layers.liveBand; }   // -1: drawn directly
        BandValueBubble* getValueBubble() const noexcept { return bubble.get(); }

        static const orvex::ui::FeelSettings& intervalWheelFeel();
        static const orvex::ui::FeelSettings& ratioWheelFeel();

    private:
        //==============================================================================
        // What one band's drawing depends on: equal looks draw equal pixels.
        struct BandLook
        {
            BandSnapshot snapshot;
            int ordinal = -1;
            bool selected = false;

            bool operator== (const BandLook& other) const noexcept
            {
                return snapshot == other.snapshot && ordinal == other.ordinal && selected == other.selected;
            }

            bool operator!= (const BandLook& other) const noexcept { return ! operator== (other); }
        };

        using BandLooks = std::array<BandLook, numBands>;

        // What the whole drawing depends on besides the bands' own looks.
        struct CurveFrame
        {
            juce::Rectangle<float> area;
            float pixelScale = 0.0f, rangeDb = 0.0f, opacity = 0.0f;
            double sampleRate = 0.0;
            bool propQ = false;
            int selectedBand = -1;

            bool operator== (const CurveFrame& other) const noexcept
            {
                return area == other.area && pixelScale == other.pixelScale && rangeDb == other.rangeDb
                    && opacity == other.opacity && sampleRate == other.sampleRate && propQ == other.propQ
                    && selectedBand == other.selectedBand;
            }
        };

        // One pre-drawn layer composited over its tiles: its image at the frame's pixel scale,
        // and where it holds drawing, in the image's own pixels.
        struct DrawingLayer
        {
            juce::Image image;
            juce::RectangleList<int> drawnPixels;
        };

        // Everything of a frame but one live band, drawn once into layers and composited while
        // only that band changes (a node drag, a band's dynamic gain): the labels and the band
        // curves under it, the band curves over it, and (when it is the selected band) the
        // other nodes.
        struct LiveBandLayers
        {
            DrawingLayer below, above, nodes;
            juce::Image withoutLive;    // the labels and every band curve but the live one, in order; copied whole
            int liveBand = -1;          // -1: no layers
            bool hasNodes = false;
            int nodesHoveredBand = -2;  // the hover the nodes layer was drawn with
            CurveFrame frame;
            BandLooks looks;            // what the layers (or the last paint without them) drew
        };

        // This paint's inputs, read once.
        struct FrameInputs
        {
            BandLooks looks;
            GraphCoordinateMap map;
            int columns = 0;
            bool curves = false;        // the frequency grid fits the width
            bool bypassed = false, propQ = false, anyActive = false;
        };

        // Reads the bands, brings their responses and the sum up to date and, when one band
        // changes on its own, the layers; returns that live band, or -1 to draw everything.
        int prepareFrame (float pixelScale);
        int prepareLiveBandLayers (const CurveFrame& frame);
        void renderLayer (DrawingLayer& layer, const CurveFrame& frame, const std::function<void (juce::Graphics&)>& draw);
        static void renderLayerImage (juce::Image& image, const CurveFrame& frame, const std::function<void (juce::Graphics&)>& draw);

        using LayerCompositor = std::function<void (const DrawingLayer&)>;
        void paintDirectly (juce::Graphics& g);
        void paintOverLayers (juce::Graphics& g, int liveBand);
        // Into the pixels of the graph's whole cached image: the frame without the live band
        // copied whole, and only where the live band draws, the curves under it, the live
        // band and the curves over it composed again.
        void composeOverLayers (juce::Graphics& g, juce::Image& target, int liveBand);
        void paintOverBandCurves (juce::Graphics& g, int liveBand, const LayerCompositor& composite);
        // Where a band's curve, fill and ghost can put any ink, in the pixels of an image of
        // the graph at this scale: one rectangle per run of image columns.
        juce::RectangleList<int> bandInkPixels (int band, float pixelScale, juce::Rectangle<int> imageBounds);
        const BandResponseCache* ghostResponse (int band);
        float bandFillAlpha (const BandLook& look) const noexcept;

        void drawAxisLabels (juce::Graphics& g);
        void drawEmptyHint (juce::Graphics& g);
        void sumBandResponses();
        void drawBandCurves (juce::Graphics& g, int firstBand, int endBand);
        void drawSumCurve (juce::Graphics& g);
        void drawMarkerLine (juce::Graphics& g);
        void drawNodes (juce::Graphics& g, int exceptBand);
        void drawNode (juce::Graphics& g, int band);
        void drawReadout (juce::Graphics& g, juce::Rectangle<float> area);
        // Until the pointer moves again; repaints when the last paint showed it.
        void hideReadout();
        float decibelLabelCentreY (float lineY, float fontHeight) const;
        void buildCurvePaths (const std::vector<float>& magnitudeDb, const GraphCoordinateMap& map, int columns,
                              juce::Path& stroke, juce::Path* fill) const;

        void beginNamedStep (const juce::String& name);
        // Clamped and snapped into the range; the caller owns the host gesture.
        void writeLegalValue (juce::RangedAudioParameter* parameter, float value);
        void endRuns();
        // Adds a band and drags it while the button stays down, inside the "Add band" step.
        void addBandAndHold (juce::Point<float> point, bool dynamic);
        void noteBandActivity (int band, bool active);
        bool closeBubbleIfVisible();

        //==============================================================================
        juce::AudioProcessorValueTreeState& state;
        RawParameterTable* params;
        juce::UndoManager* undoManager;
        double sampleRate;
        float displayRangeDb = 18.0f;
        int selectedBand = -1;
        int dragBand = -1;
        int hoveredBand = -1;
        int dragGestureBand = -1;
        bool dragGesturesOpen = false;
        float opacity = 1.0f;
        juce::Point<float> dragOffset, dragVirtualPos, dragLastPos;
        bool dragStarted = false;
        bool moveTransactionPending = false;
        bool doubleClickHandledOnPress = false;
        orvex::ui::WheelStepper wheelStepper;
        orvex::ui::GestureCoalescer wheelCoalescer;
        const char* wheelTransactionName = "";

        enum { freqParameter, gainParameter, qParameter, dynRangeParameter, numCachedParameters };
        std::array<std::array<juce::RangedAudioParameter*, numCachedParameters>, numBands> bandParameters {};

        std::unique_ptr<BandValueBubble> bubble;
        juce::Point<float> pointerPos;
        bool pointerInside = false;
        bool readoutDrawn = false;   // the last paint showed the readout

        std::array<BandSnapshot, numBands> lastSnapshots {};
        int lastSelectedBand = -2;
        bool lastBypassed = false;
        bool lastPropQ = false;

        juce::Path sumStrokePath, sumFillPath, bandStrokePath, bandFillPath, ghostPath;
        ResponseModel model;
        FrameInputs inputs;
        LiveBandLayers layers;

        // Slot generations: a band that goes away or comes back is a different band for a menu
        // opened before.
        std::array<juce::uint32, numBands> bandGenerations {};
        std::array<bool, numBands> knownActive {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurve)
    };
}
