#pragma once

// The bodies of the library texts as written in the sources: line feeds only, no marker lines.
namespace Plm::GPU33::LibraryBodies {

extern const char* const SharedParticles;
extern const char* const RandomTauss88;
extern const char* const Math;
extern const char* const SharedPDI;

extern const char* const UpdateVertexHeader;
extern const char* const IntersectTree;
extern const char* const UpdateVertexFooter;
extern const char* const UpdateFragment;

extern const char* const CalcDepthLayersVertex;
extern const char* const CalcDepthLayersFragment;
extern const char* const CalcAgeLayersVertex;
extern const char* const CalcAgeLayersFragment;

extern const char* const RenderVertex;
extern const char* const RenderVertexPoints;
extern const char* const RenderVertexQuads;
extern const char* const RenderFragment;
extern const char* const RenderFragmentPoints;
extern const char* const RenderFragmentQuads;
// The end of both fragment texts: makeFragColor over their getResultColor.
extern const char* const MakeFragColor;

} // namespace Plm::GPU33::LibraryBodies
